#pragma once
// The paid-out and reason dialog without its widgets (TfPayout): one dialog with six
// kinds. It lists the store's reasons of its kind from AUTOTEXT, lets the clerk pick or
// add one, takes an amount where the kind has one, records the drawer events (POSHEAD
// and the running totals) and prints the event docket. What it asks of the operator
// comes through Hooks; the form only shows this state and forwards the presses.
#include <functional>
#include <string>
#include <vector>

#include "common/Currency.h"

namespace PayoutKind {
inline constexpr int PaidOut = 0, NoSale = 1, CancelledSale = 2, DeletedItem = 3, Refund = 4, DrawerPickup = 5;
}

struct TPayoutHooks {
    std::function<bool(const std::string& Text, const std::string& Caption)> MessageOk;
    // The on-screen money prompt; Exit raises EAbort.
    std::function<Currency(Currency Value, const std::string& Title)> EnterMoney;
    // The dialog shown modally; returns when it closed.
    std::function<void()> ShowDialog;
    // The dialog ends its modal run.
    std::function<void()> CloseDialog;
    // Something shown changed.
    std::function<void()> Changed;
};

class TPayout {
public:
    static constexpr int AmountMaxLength = 6;
    // The paid-out limit either way.
    static constexpr int PaidOutLimit = 999;

    TPayoutHooks Hooks;

    // --- the entry points: each sets its kind up, and shows the dialog where it has one
    bool PayOut(bool Refund);
    bool NoSale(Currency Amount);
    bool AskCancelReason(Currency Total);
    bool AskDeleteReason(int Row);
    bool AskRefundReason();
    bool DrawerPickup();
    // Adds a reason to the list and selects it (a docket reprinted from the journal).
    void AddReason(const std::string& Text);
    void PrintDocket(bool Reprint);
    std::string SelectedReason() const;
    void LoadReasons();
    // Records the kind's event; the result becomes OK when it completes.
    void Commit();

    // --- the operator's presses
    void SelectReason(int Index);        // a click in the list
    void ReasonDoubleClick(int Index);   // presses OK
    // "Add": false when refused (a duplicate, or an empty text the table refuses).
    bool NewReason(const std::string& Text);
    void KeypadInsert(const std::string& Typed);
    void NumDel();
    void NegativeClick();
    // The amount text typed or set: checked as a number, not fixed.
    void SetAmountText(const std::string& Text);
    void SetAmountSelection(int Start, int Length);
    // A click on the amount: an invalid text becomes "0.00".
    void AmountClick();
    void OkClick();
    void CancelClick();

    // --- what the dialog shows
    int Kind = PayoutKind::PaidOut;
    bool Negative = false;
    Currency Amount;
    int Row = 0;   // the deleted line
    std::vector<std::string> Reasons;
    int Selected = -1;
    std::string AmountText = "0.00";
    int SelStart = 0, SelLength = 0;
    bool AmountValid = true;
    std::string Name, Phone;
    std::string Header, Caption;
    bool AmountVisible = true, KeypadVisible = true, NamePhoneVisible = false, Narrow = false;
    bool NegativeVisible() const { return Kind == PayoutKind::PaidOut; }
    bool OkEnabled = false;
    bool Result = false;   // the dialog ended with OK
    bool Showing = false;
    // The transaction number the commit took.
    std::string TransNum;

private:
    void Setup(int NewKind);
    void Show();
    void Close(bool Ok);
    void Changed();
    void UpdateOk();
    void ShowAmount(Currency Value, int Caret);
    bool Say(const std::string& Text, const std::string& Caption);
    // The money prompt, asked again while the amount is outside the kind's range.
    Currency PromptAmount(const std::string& Title);
    // The refusal of an amount past the cent, or "".
    std::string CentsComplaint(Currency Value) const;
    bool CommitAtOnce(Currency Value);
};

// The reason code of a kind in AUTOTEXT (the kind + 1).
inline int ReasonCode(int Kind) { return Kind + 1; }
