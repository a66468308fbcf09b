#pragma once
// The tender screen without its widgets: the mode, the tender rows and their codes, the
// notebook page, the entry fields with the keypad rules, the method choice, the running
// summary, the rules behind OK and the loop that pays a sale. Every amount goes into
// SaleMoney; the screen (TfPayment) only shows this state and forwards the operator's
// presses. What it asks of the operator and of neighbouring screens comes through Hooks.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/Currency.h"
#include "common/DateTime.h"
#include "bpl/data/ZelFieldCheck.h"

// Tender codes of the rows.
namespace TenderCode {
inline constexpr int Cash = 1, PartPayment = 2, Layby = 3, Account = 4, Cheque = 5, FirstCard = 7, LastCard = 12,
                     Voucher = 13, FreqShopper = 14, RoomCharge = 15, GiveAway = 19, FirstCustom = 20,
                     LastCustom = 29;
}

// Modes of the screen.
namespace PaymentMode {
inline constexpr int Sale = 0, PartPay = 1, Layby = 2, ShopperDeposit = 3, CashOut = 4, Refund = 5, Debtor = 6;
}

// Exit codes left by the button that closed the screen.
namespace PaymentExit {
inline constexpr int Cancelled = 0, PartPayment = 2, Layby = 3, Paid = 16, Split = 17, DebtorPending = 18;
}

// Pages of the notebook, in their order.
enum class TTenderPage {
    Cash, Layby, Account, Cheque, Voucher, Credit, CreditError, CashError, FreqShop, RoomCharge, FreqShopRefund,
    GiveAway, Custom
};

// The entry fields of the screen.
enum class TTenderEdit {
    CashIn, Cheque, ChqNum, ChqName, ChqBank, ChqBranch, VouchIn, VouchNum, CreditAmt, CardNum, FreqIn, FreqRef,
    GiveAway, CustomAmt, CashOut, None
};
inline constexpr int kTenderEditCount = static_cast<int>(TTenderEdit::None);

struct TTenderEditState {
    std::string Text;
    int SelStart = 0;    // caret, from 0
    int SelLength = 0;
    int MaxLength = 9;
    bool Money = true;
    // The screen could not take what was typed (a character Windows-1252 lacks): its
    // refusal by the box's label. The box keeps what was typed; the state keeps the last text.
    std::string Unheld;
};

struct TTenderRow {
    std::string Text;
    int Code = 0;
};

// What the session asks of the operator and of the neighbouring screens.
struct TTenderHooks {
    std::function<bool(const std::string& Text, const std::string& Caption)> MessageOk;
    std::function<bool(const std::string& Text, const std::string& Caption)> MessageYesNo;
    // On-screen prompts (TfKeyBoard); Exit raises EAbort.
    std::function<Currency(Currency Value, const std::string& Title)> EnterMoney;
    // The same prompt telling a cancel apart: empty when the operator left it (Esc, Cancel).
    std::function<std::optional<Currency>(Currency Value, const std::string& Title)> AskMoney;
    // The text prompt: nullopt when the operator left it (Skip, Escape).
    std::function<std::optional<std::string>(const std::string& Text, int Len, const std::string& Title)> EnterText;
    std::function<bool()> TouchScreen;   // unset: TStore.GetTouchScreen
    // The screen shown modally; returns when it closed.
    std::function<void()> ShowScreen;
    // The screen closes (the form ends its modal run).
    std::function<void()> CloseScreen;
    // Something shown changed.
    std::function<void()> Changed;
    // The tip dialog: the tip chosen for the amount due and the current tip.
    std::function<Currency(Currency Amount, Currency CurrentTip)> AskTip;
    // The rear display's two lines.
    std::function<void(const std::string& TopLabel, const std::string& TopValue, const std::string& BottomLabel,
                       const std::string& BottomValue)>
        ShowPairs;
    // Tendering a layby deposit; the exit code it ended with. The session's own: the
    // screen in mode 2.
    std::function<int()> TenderDeposit;
    // The shopper picker, the table bill, the pickup date prompt.
    std::function<void()> SelectShopper;
    std::function<void()> PrintTableBill;
    std::function<bool(TDateTime& When)> EditPickup;
    // A neighbour that is not built yet: "<What> is not available in this version."
    std::function<void(const std::string& What)> NotYet;
    // While the terminal works: the sales screen's log-off timer (returns whether it ran
    // before) and the screen itself.
    std::function<bool(bool Enabled)> LogonTimer;
    std::function<void(bool Enabled)> EnableScreen;
    // The room-charge routine (TfRoomCharge.ChargeRoom); Done is the RoomCharged flag.
    std::function<bool(bool& Done)> ChargeRoom;
};

class TTenderSession {
public:
    TTenderSession();
    // Its hooks hold the session itself.
    TTenderSession(const TTenderSession&) = delete;
    TTenderSession& operator=(const TTenderSession&) = delete;

    TTenderHooks Hooks;

    // --- operations of the callers
    // 0 paid, 1 cancelled, 2 split bill, 3 part payment.
    int PaySale(bool AllowSplit);
    // Mode 5; 0 when the refund was paid, 1 otherwise.
    int PayRefund();
    void SetupSale();
    // A part amount (1 part payment, 2 layby payment, 3 shopper deposit, 4 EFTPOS cash-out)
    // and a debtor payment: true when paid. The amounts stay in SaleMoney for the caller.
    bool PayPart(int Kind);
    bool PayDebtor(Currency Amount);
    // Modes 1 to 4 and 6 on the screen, shown modally.
    void SetupPartPayment();
    void SetupDebtorPayment();
    // Always false: Enter takes its normal course (OK).
    bool HandleEnterKey() { return false; }

    // --- the operator's presses
    void SelectRow(int Row);            // a click on a row (ID_PayClick)
    void EditClick(TTenderEdit Edit);   // a click on an entry field
    void KeyPress(char Key);            // a key typed into the current field
    void KeypadInsert(const std::string& Text);
    void NumDel();                      // "BS"
    void Due();
    void QuickCash(int Dollars);
    void SetEditText(TTenderEdit Edit, const std::string& Text);   // typed or set: runs its change rule
    // Typed text the screen could not read, refused by Complaint: the box counts as refused.
    void RefuseTyped(TTenderEdit Edit, const std::string& Complaint);
    // Text a box took by any route but the keypad (typed while it was not the keypad's box,
    // a paste by keys, menu or middle button, a drop, a pad's answer): checked as one. An
    // amount box also refuses a number its keypad could not type (more whole digits than
    // "$12345.67" holds); a refused box keeps the text and says why on the red line.
    void TakeText(TTenderEdit Edit, const std::string& Text);
    // Why Text is no amount the keypad could type into box e ("" when it is one).
    std::string AmountShapeComplaint(TTenderEdit e, const std::string& Text) const;
    void SetSelection(TTenderEdit Edit, int Start, int Length);
    void CopiesClick();
    void VipClick(bool Checked);
    void SurchargeClick(bool Checked);
    void DollarDiscountClick();
    void TipClick();
    void BillClick();
    void SplitClick();
    void LaybyClick();
    void ChargeClick();
    void RoomChargeClick();
    // The card step of OK: true when the sale may close as paid as far as cards go.
    bool TenderCard();
    // True when the room charge was posted.
    bool RunRoomCharge();
    // True when a debtor account was chosen for a charge sale.
    bool SelectChargeAccount();
    void OkClick();
    void CancelClick();

    void UpdateSummary();
    int CountTenders() const;
    void AddTender(int Code, const std::string& Text);
    static std::string FormatSummaryAmount(Currency Value);

    // --- what the screen shows
    int Mode = PaymentMode::Sale;
    int ExitCode = PaymentExit::Cancelled;
    bool Showing = false;
    bool LaybyDirect = false;
    // The transaction of a layby taken back by Redo: while it is the sale's, every tender
    // goes straight to its layby payment, keeps what was paid and keeps its sequence.
    std::string LaybyRedoTrans;
    bool RedoingLayby() const;
    bool ReplaceOnQuickCash = false;
    bool AlwaysFillTender = false;
    bool AutoOkArmed = false;
    bool RoomCharged = false;
    int CurrentTenderIndex = 0;
    int EntryMode = 0;   // 0 money, 1 text
    Currency VoucherBalance;
    // The balance the server gave when the voucher was checked (when it knew the voucher).
    std::optional<Currency> VoucherBalanceSeen;
    std::vector<TTenderRow> Rows;
    int Selected = -1;
    TTenderPage Page = TTenderPage::Cash;
    TTenderEdit CurrentEdit = TTenderEdit::None;
    std::array<TTenderEditState, kTenderEditCount> Edits{};
    const TTenderEditState& EditState(TTenderEdit e) const { return Edits[static_cast<size_t>(e)]; }
    // Why a box's text is no amount the sale can take, or text its column cannot hold, by the
    // box's label ("" when it fits): such a box counts as nothing and OK waits until it is mended.
    std::string EditComplaint(TTenderEdit e) const;
    std::string EditLabel(TTenderEdit e) const;

    std::string Caption, PayMethod, PaySummary, DiffCap = "Amount Due", Difference, CashLab, CashOutValue;
    int PayMethodLeft = 81;
    bool DifferenceRed = true, CaptionsRed = false;
    std::string SaleValue, CardSurcharge, TipText, DolDiscText, Total, Tendered, FreqMax;
    bool CashOutVisible = false, OverTendVisible = false, UnderTenderVisible = false;
    std::string UnderTender;
    bool OkEnabled = false;
    bool VipVisible = true, VipChecked = false, SplitVisible = false, TipVisible = false, LaybyVisible = false,
         ChargeVisible = false, ChargeEnabled = true, DolDiscVisible = false, CardNumVisible = false;
    bool SurchargeVisible = false, SurchargeChecked = false;
    std::string SurchargeCaption, LaybyCaption = "Layby", CreditCap, CreditMinimum;
    bool FSVisible = false;
    std::string FSText;
    int Copies = 1, CopiesTag = 0;
    bool Closed = false;   // the last modal run ended by a button

private:
    TTenderEditState& Ed(TTenderEdit e) { return Edits[static_cast<size_t>(e)]; }
    int SelectedCode() const;
    int RowOfCode(int Code) const;
    void FormShow();
    void ShowModal();
    void Close();
    void SetExitCode(int Code) { ExitCode = Code; }
    void Changed();
    void PayClick();
    void ShowMoney(TTenderEdit e, Currency v);
    // v shown in box e when the keypad could have typed it; else said, the box unchanged (false).
    bool ShowKeypadMoney(TTenderEdit e, Currency v);
    Currency EditValue(TTenderEdit e) const;
    void MakeCurrent(TTenderEdit e, int Entry);
    void EditChanged(TTenderEdit e);
    void CheckVoucherBalance();
    bool VoucherStillCovers();
    bool ShopperDollarsStillCover();
    void SetTenderRow(size_t i);
    Currency RowAmount(int Code) const;
    void UpdateCashOutField();
    void FillSingleTender();
    void UpdateDifference(bool& ok);
    void OverTenderRules(Currency change, bool& ok);
    bool CashOutAllowedFor(int Code) const;
    void FillWhole(int Code);
    void RunChargeStep(bool ByProgram);
    bool ChargeStep(bool ByProgram);
    void ChargeFallback();
    bool ClerkMayCharge();
    bool OverspendAccepted();
    bool Yes(const std::string& Text, const std::string& Caption);
    void Say(const std::string& Text, const std::string& Caption);
    // The money pad's answer (a pad left gives Start).
    std::optional<Currency> AskPad(Currency Start, const std::string& Title);
    // The money pad's answer in whole cents: a third decimal is refused by Label and asked
    // again at the refused answer; a pad left gives Start.
    Currency AskCents(Currency Start, const std::string& Title, const std::string& Label);
    // Why an answer is past its limit and the caption it is told under ("" when taken).
    using TPadRefusal = std::pair<std::string, std::string>;
    using TPadLimit = std::function<TPadRefusal(Currency)>;
    // The same, a negative answer or one Limit refuses also told by its label and asked
    // again at what was typed.
    Currency AskAmount(Currency Start, const std::string& Title, const std::string& Label, const TPadLimit& Limit);
    void DropRefusedBoxes();
    // The rules of the text boxes, from the columns of the sale header that keep them.
    void LoadTextRules();
    // A refused box on the page shown: said, and the page stays (true).
    bool RefusalHoldsPage();
    static TTenderPage PageOf(TTenderEdit e);
    // A text box is set from the sale unless it holds refused text, which it keeps.
    void KeepOrSet(TTenderEdit e, const std::string& Text);
    void ApplySurchargeBox();
    void FillRows(bool Refund);
    int LaybyStep(bool& NextPass);
    void RecalcSale();
    void StartPartMode(int NewMode, bool FillWhole);
    int FSummaryDepth = 0;
    std::array<TFieldRule, kTenderEditCount> FTextRules{};
};
