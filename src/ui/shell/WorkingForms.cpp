/*
 * Builds the program's working forms from a table of name and maker pairs, and keeps them in one
 * owning list beside a parallel list of names. Create runs the makers in table order, then looks
 * the forms up by name to fill the typed members and the global pointers fMain, fProgress and
 * fEftPos. The destructor takes those globals back before it frees the forms.
 */
#include "ui/shell/WorkingForms.h"

#include "bpl/tender/ZelTenderServices.h"
#include "ui/accounts/AccountForms.h"
#include "ui/print/PrintForms.h"
#include "ui/sale/ClerkLogOn.h"
#include "ui/sale/CountDown.h"
#include "ui/sale/Main.h"
#include "ui/sale/PLUItem.h"
#include "ui/sale/StockLookup.h"
#include "ui/sale/StoreSelect.h"
#include "ui/shell/ProgressForm.h"
#include "ui/tender/TenderForms.h"

std::vector<TWorkingFormMaker>& WorkingFormMakers() {
    // Built on the first call and shared by every caller through the reference, so a changed entry
    // only counts if it is changed before Create runs.
    static std::vector<TWorkingFormMaker> makers = {
        {"TfMain", [] { return new TfMain; }},
        {"TfCountDown", [] { return new TfCountDown; }},
        {"TfPayment", [] { return new TfPayment; }},
        {"TfPrint", [] { return new TfPrintForm; }},
        {"TfSuspend", [] { return new TfSuspendForm; }},
        {"TfRearDisplay", [] { return new TfRearDisplay; }},
        {"TfClerkLogOn", [] { return new TfClerkLogOn; }},
        {"TfSplitBill", [] { return new TfSplitBill; }},
        {"TfFreqShop", [] { return new TfFreqShop; }},
        {"TfFreqRemote", [] { return new TfFreqRemote; }},
        {"TfProgress", [] { return new TfProgress; }},
        {"TfDebtorPayment", [] { return new TfDebtorPayment; }},
        {"TfCustomerPanel", [] { return new TfCustomerPanel; }},
        {"TfEftPos", [] { return new TfEftPosForm; }},
        {"TfPLUItem", [] { return new TfPLUItem; }},
        {"TfStockLookup", [] { return new TfStockLookup; }},
        {"TfStoreSelect", [] { return new TfStoreSelect; }},
    };
    return makers;
}

void TWorkingForms::Create() {
    for (const auto& m : WorkingFormMakers()) {
        // Both lists grow together, so index i in FOrder names the form at index i in FForms; Find
        // relies on this.
        FForms.emplace_back(m.Make());
        FOrder.push_back(m.Name);
    }
    // The casts give null when the entry of that name made a form of another class, so these
    // members can be null after Create.
    Main = dynamic_cast<TfMain*>(Find("TfMain"));
    Print = dynamic_cast<TfPrintForm*>(Find("TfPrint"));
    Suspend = dynamic_cast<TfSuspendForm*>(Find("TfSuspend"));
    EftPos = dynamic_cast<TfEftPosForm*>(Find("TfEftPos"));
    Progress = dynamic_cast<TfProgress*>(Find("TfProgress"));
    fMain = Main;
    fProgress = Progress;
    fEftPos = dynamic_cast<TfEftPos*>(Find("TfEftPos"));
}

QWidget* TWorkingForms::Find(const std::string& Name) const {
    for (size_t i = 0; i < FOrder.size(); ++i)
        if (FOrder[i] == Name) return FForms[i].get();
    return nullptr;
}

// Each global is cleared only if it still points at this object's form. This must come before the
// forms are freed, as Find and the cast need them alive. Popping from the back then frees the last
// form made first.
TWorkingForms::~TWorkingForms() {
    if (fEftPos && fEftPos == dynamic_cast<TfEftPos*>(Find("TfEftPos"))) fEftPos = nullptr;
    if (fMain == Main) fMain = nullptr;
    if (fProgress == Progress) fProgress = nullptr;
    while (!FForms.empty()) FForms.pop_back();
}
