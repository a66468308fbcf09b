#pragma once
// The working forms the start-up makes behind the splash, in their fixed order, and keeps
// until the program ends. Each area replaces its stand-in by pointing its entry of
// WorkingFormMakers() at its real form.
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TfMain;
class TfPrintForm;
class TfSuspendForm;
class TfEftPosForm;
class TfProgress;

struct TWorkingFormMaker {
    std::string Name;                      // "TfMain", "TfPayment" ...
    std::function<QWidget*()> Make;
};
// In the start-up order: TfMain, TfCountDown, TfPayment, TfPrint, TfSuspend, TfRearDisplay,
// TfClerkLogOn, TfSplitBill, TfFreqShop, TfFreqRemote, TfProgress, TfDebtorPayment,
// TfCustomerPanel, TfEftPos, TfPLUItem, TfStockLookup, TfStoreSelect.
std::vector<TWorkingFormMaker>& WorkingFormMakers();

class TWorkingForms {
public:
    TWorkingForms() = default;
    ~TWorkingForms();  // frees them in the reverse order
    TWorkingForms(const TWorkingForms&) = delete;
    TWorkingForms& operator=(const TWorkingForms&) = delete;

    void Create();
    QWidget* Find(const std::string& Name) const;
    const std::vector<std::string>& Order() const { return FOrder; }

    TfMain* Main = nullptr;
    TfPrintForm* Print = nullptr;
    TfSuspendForm* Suspend = nullptr;
    TfEftPosForm* EftPos = nullptr;
    TfProgress* Progress = nullptr;

private:
    std::vector<std::string> FOrder;
    std::vector<std::unique_ptr<QWidget>> FForms;
};
