/*
 * Turns the text of a pump ticket into price, quantity and total, and carries them through a text
 * line that can be read back later. ReadPumpSale fills a TPumpSale, whose PendingLine joins the
 * texts just as they were read; ReadPendingFuel splits such a line again. Both readers return
 * false on bad input and may by then have filled part of their result.
 */
#include "bpl/sale/ZelPumpTicket.h"

#include "common/MiniAwk.h"

std::string CollapseSpaces(const std::string& Text) {
    std::string out;
    for (size_t i = 0; i < Text.size(); ++i)
        if (i == 0 || Text[i] != ' ' || Text[i - 1] != ' ') out += Text[i];
    return out;
}

bool IsPumpTicket(const std::string& Code) {
    TAwkParser p(' ', Code);
    return p.Count() > 4 && !p.Field(1).empty() && p.Field(1)[0] == 'P';
}

std::string PumpId(const std::string& Ticket) { return Ticket.substr(1, 2); }

std::string PumpItem(const std::vector<std::string>& Pumps, const std::string& Id) {
    for (const auto& line : Pumps) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos && line.substr(0, eq) == Id) return line.substr(eq + 1);
    }
    return {};
}

namespace {
bool Number(const std::string& Text, Currency& Value) { return !Text.empty() && Currency::TryParse(Text, Value); }
}  // namespace

bool TPumpSale::TotalDiffers() const { return (Amount - UnitPrice * Qty).Abs() > Currency::Parse("0.01"); }

std::string TPumpSale::PendingLine(const std::string& ItemCode) const {
    return ItemCode + ";" + Price + ";" + Quantity + ";" + Total;
}

bool ReadPumpSale(const std::string& Ticket, TPumpSale& Sale) {
    const size_t at = Ticket.find('@');
    if (at == std::string::npos) return false;
    // Fields split at single blanks, so a doubled blank left in would push the quantity into a
    // later field.
    TAwkParser p(' ', CollapseSpaces(Ticket.substr(at + 1)));
    const std::string f1 = p.Field(1), f2 = p.Field(2), f3 = p.Field(3);
    if (f1.size() <= 3 || f2.size() < 2 || f3.size() < 2) return false;
    // Drops the symbol in front and two characters of unit behind: "$1.459/L" has 8 characters, so
    // 5 are kept, "1.459".
    Sale.Price = f1.substr(1, f1.size() - 3);
    Sale.Quantity = f2.substr(0, f2.size() - 1);
    Sale.Total = f3.substr(1);
    return Number(Sale.Price, Sale.UnitPrice) && Number(Sale.Quantity, Sale.Qty) && Number(Sale.Total, Sale.Amount);
}

bool ReadPendingFuel(const std::string& Line, TPendingFuel& Fuel) {
    TAwkParser p(';', Line);
    // The total must be present as a fourth field, but its text is not parsed.
    if (p.Count() < 4) return false;
    Fuel.Code = p.Field(1);
    Fuel.QtyText = p.Field(3);
    return !Fuel.Code.empty() && Number(p.Field(2), Fuel.UnitPrice) && Number(p.Field(3), Fuel.Qty);
}
