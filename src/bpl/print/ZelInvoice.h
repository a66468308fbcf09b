#pragma once
// TInvoicePrinter: the one layout of receipts, reprints, bills, quotes, delivery dockets
// and the text body of an A4 invoice, 40 columns in the print markup. Every line goes
// through the receipt printer component, so it reaches the job, the preview file, the
// preview and the journal at once. The customer panel and the journal reprint reuse its
// blocks on their own.
#include <array>
#include <string>
#include <vector>

#include "common/Currency.h"

class TPosPrinter;
class TSellItem;

class TInvoicePrinter {
public:
    static constexpr const char* kUnit = "ZelInvoice";
    static constexpr int kWidth = 40;

    // Kind 0 sale receipt, 1 reprint, 2 bill, 3 quote. 0: a text printout was made,
    // 1: an A4 invoice was shown, 2: it was printed (or nothing was).
    int PrintSale(const std::string& SaleID, int Kind, int Copies, bool Docket, bool A4, bool Direct);
    void PrintReceipt(const std::string& SaleID, int Kind, bool Docket);
    void PrintBody(const std::string& SaleID, int Kind, bool Docket);
    void PrintItemLines(int Kind, bool Docket);
    void PrintSubtotals(bool Docket);
    void PrintTenders(bool Docket);
    void PrintShopperDetails();
    void PrintDeptGroupTotals();
    void PrintMoneyLine(const std::string& Label, bool Always, Currency Amount, bool Tall = false);
    int LabelWidth() const;
    void PrintLine(const std::string& Text);
    // Pieces of at most Width characters, cut at the last blank that fits.
    void PrintWrapped(std::string Text, int Width);
    // The two marks in front of a line with Options:ReceiptDetailsOnLeft: "S" special
    // price, "*" taxed; empty without the setting.
    std::string ItemFlags(const TSellItem& Line) const;
    // The plain text of the preview file mailed to the debtor of a charge sale.
    void EmailChargeInvoice();

    Currency ItemCount;
    std::vector<std::string> DeptTotals;   // "number=amount"
    std::vector<std::string> GroupTotals;  // "number=amount"
    TPosPrinter* Printer = nullptr;

private:
    struct TLineState {
        std::array<Currency, 11> DiscountTotals{};   // by discount key 1..10
        int DollarDecimals = 2;
        std::string Seat;
        Currency SeatTotal;
        Currency MainQty;
        std::string LastDate;
        bool SeatSubtotals = false;
        bool DateHeadings = false;
        // Settings, read once per printout.
        bool OnLeft = true, ShowPlu = true, Notes = false, InvDept = false, InvGroup = false;
        bool SurchTotal = false, ShowQty = true, Summary = false;
    };
    void PrintSaleHeader(const std::string& SaleID, int Kind, bool Docket, bool ShopperBlock);
    void PrintItemLine(TSellItem& Line, bool Docket, TLineState& State);
    void PrintSeatSubtotal(TLineState& State, const std::string& NextSeat);
    void PrintSplitShare(Currency Amount);
    void PrintTenderLine(const std::string& Name, Currency Surcharge, Currency Amount);
    void PrintChargeLine(const std::string& Text, bool Docket);
    void PrintVoucherBalance();
    void PrintShopperBlock();
    int PrintA4Invoice(const std::string& SaleID, int Kind, bool Docket, int Copies, bool Direct);
};

// The layout of the process, made on first use; the receipt printer sets its Printer.
TInvoicePrinter& InvoicePrinter();
