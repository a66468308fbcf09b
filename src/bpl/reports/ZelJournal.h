#pragma once
// TfJournal's class operations: they copy a recorded sale (the data module's POSHEAD
// record and its POSLINE rows) into the sale state, for a refund of a prior transaction
// and for the reprints. The viewer screen itself is built on top of these.
#include <map>
#include <string>

#include "bpl/posting/ZelCalc.h"
#include "common/Currency.h"
#include "common/DateTime.h"

class TDbfTable;
class TDMTable;

// A media change being worked out on a POSHEAD record: its tender columns as the move
// leaves them, what each column gains, and the running totals that move with them. The
// record itself is only written when the whole move is posted.
struct TTenderMove {
    TTenderMove() = default;
    explicit TTenderMove(TDbfTable& Head);
    std::map<std::string, Currency> Now;     // CASH_AMT, CHANGE_AMT and the tenders 0 to 9
    std::map<std::string, Currency> Added;   // per column: the change since the record
    TPostingPlan Plan;
    Currency Get(const std::string& Field) const;
    void Grow(const std::string& Field, Currency By);
};

class TfJournal {
public:
    // TRN_TIME as a time: the text, else the text without its dots, else 00:00.
    static TDateTime ParseTrnTime(const std::string& Text);
    static std::string FormatTrnTime(const std::string& Text);   // "hh:nn"
    // The header record Head stands on: sale type, id, surcharge, pickup, tenders, the
    // shopper and (charges and payments) the debtor with the invoice, the room account;
    // then the transaction number and time. "Can't find invoice " when the invoice is gone.
    static void LoadSaleHeader(TDbfTable& Head);
    static void LoadSaleTenders(TDbfTable& Head);
    // The debtor of Account (trimmed): by account, else by short name; false, and no
    // debtor, when neither holds it.
    static bool SelectDebtor(const std::string& Account);
    // Clears the sale and loads the rows of Lines from its first: "PP" rows as part
    // payments, the others as lines (Flag 1: at the current prices) counted in NumItems.
    static void LoadSaleLines(TDbfTable& Lines, int Flag);

    // Reprints of the record Head stands on, under the record's clerk (an unknown one is
    // only logged). Lines is ranged on the record's rows. A sale prints as a reprint
    // (AskPrinter: asking for the printer); PO, NS, C and DEL as their event docket.
    static void ReprintSale(TDbfTable& Head, TDbfTable& Lines, bool AskPrinter);
    // By type: FSD nothing (false: the sale on the sales screen stays); the layby payments
    // LBR, LPY and LPD their layby; PAY the debtor's payment receipt; the others the sale.
    static bool ReprintTransaction(TDbfTable& Head, TDbfTable& Lines);
    // The layby of LAYBY_ACC with its lines, to the chosen destination; "Could not find
    // the selected layby! Is it already deleted?" when it is gone.
    static void ReprintLayby(TDbfTable& Head);
    // Printed as a reprint unless AsReprint is false (a kept payment posted later). A debtor
    // no longer on file: "Debtor ... not found", unless AsRecorded, which prints the account
    // and name the record holds. True when the receipt's job went out.
    static bool ReprintDebtorPayment(TDbfTable& Head, int Copies = 1, bool AsReprint = true, bool AsRecorded = false);
    // A tip on the Ingenico card payment of the record (its ING_TXN), through the EFTPOS
    // form, unless the record has no such payment or it was tipped already; true when
    // the terminal approved it.
    static bool AddIngenicoTip(TDbfTable& Head);

    // The tenders a media change moves between: 0 cash, 1 cheque, 2 voucher, 3 shopper
    // dollars, 4 to 9 the cards 1 to 6. The POSHEAD column of a type; empty for others.
    static std::string TenderField(int Type);
    static Currency TenderAmount(TDbfTable& Head, int Type);
    // Value (negative for the source) taken from a tender of a sale: cash first folds the
    // change in, and gives all it holds when asked for more; the others refuse more than
    // they hold (half a cent allowed). Value comes back cut to what cash gave.
    static bool TakeFromTender(TTenderMove& Move, int Type, Currency& Value);
    // The same for a refund: a positive Value may not exceed what the tender paid out.
    static bool AddToTender(TTenderMove& Move, int Type, Currency Value);
    // The typed amount of a move: leading "$" and "-" dropped; false when it is no number.
    static bool ReadMoveAmount(const std::string& Text, Currency& Amount);
    // Moves the typed amount between two tenders of the record Head stands on (the
    // data module's POSHEAD), keeping its total: the record's tender columns and the
    // running totals as one journalled posting. Messages go to the operator; true when
    // something moved.
    static bool MoveTender(TDMTable& Head, int From, int To, const std::string& AmountText);
};
