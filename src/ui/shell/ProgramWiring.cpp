#include "ui/shell/ProgramWiring.h"

#include <QApplication>
#include <QToolButton>

#include "bpl/print/VornCrystal.h"
#include "ui/accounts/Layby.h"
#include "ui/services/WavePlayerQt.h"
#include "bpl/accounts/ZelDebtorPayment.h"
#include "bpl/accounts/ZelDebtor.h"
#include "bpl/accounts/ZelShopper.h"
#include "bpl/print/ZelPrintServices.h"
#include "bpl/reports/ZelEndOfDay.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/posting/ZelHeldPostings.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/sale/ZelKep.h"
#include "bpl/sale/ZelMain.h"
#include "bpl/menu/ZelMenu.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/sale/ZelSaleText.h"
#include "bpl/sale/ZelSellPLU.h"
#include "bpl/settings/zelCards.h"
#include "bpl/tender/zelCustomTender.h"
#include "bpl/sale/zelDiscount.h"
#include "bpl/setup/ZelMyob.h"
#include "bpl/shell/ZelStartup.h"
#include "bpl/setup/ZelSetupServices.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataSQL.h"
#include "bpl/data/ZelSQL_PLU.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/tender/ZelRoomCharge.h"
#include "platform/PortNames.h"
#include "ui/accounts/Debtors.h"
#include "ui/accounts/FsDetails.h"
#include "ui/accounts/RemoteDebtor.h"
#include "ui/accounts/FreqShop.h"
#include "ui/controls/MyMsgBox.h"
#include "ui/sale/BlackBoard.h"
#include "ui/sale/ClerkLogOn.h"
#include "ui/sale/Certificate.h"
#include "ui/sale/FingerPrint.h"
#include "ui/sale/ItemInfo.h"
#include "ui/sale/PriceLevel.h"
#include "ui/sale/StockLookup.h"
#include "ui/sale/StoreSelect.h"
#include "ui/sale/TareWeight.h"
#include "ui/sale/Warranty.h"
#include "ui/reports/Cashup.h"
#include "ui/reports/Attendance.h"
#include "ui/reports/ClerkReport.h"
#include "ui/reports/PayoutReport.h"
#include "ui/reports/PluReport.h"
#include "ui/reports/ShiftSnapshot.h"
#include "ui/reports/Journal.h"
#include "ui/reports/BestWorst.h"
#include "ui/reports/WarrantyEdit.h"
#include "ui/sale/Main.h"
#include "ui/controls/MsgBox.h"
#include "ui/services/AnsiText.h"
#include "ui/services/BandReport.h"
#include "ui/services/ScreenHelpers.h"
#include "ui/setup/DataExport.h"
#include "ui/setup/FuelConfig.h"
#include "ui/setup/ImageBrowser.h"
#include "ui/setup/Matrix.h"
#include "ui/setup/PLUEdit.h"
#include "ui/setup/Offers.h"
#include "ui/setup/ButtonEdit.h"
#include "ui/setup/Setup.h"
#include "ui/setup/Supplies.h"
#include "ui/shell/Chat.h"
#include "ui/shell/DBPath.h"
#include "ui/shell/HeldPostings.h"
#include "ui/shell/KeyBoard.h"
#include "ui/shell/Prompts.h"
#include "ui/shell/ProgressForm.h"
#include "ui/shell/StartClient.h"
#include "ui/shell/Welcome.h"
#include "ui/tender/PayMisc.h"
#include "ui/tender/Payment.h"
#include "ui/tender/Payout.h"
#include "ui/tender/R_PartPay.h"
#include "ui/tender/TenderForms.h"
#include "ui/print/PrintForms.h"
#include "ui/print/PrintPreview.h"

namespace {

bandreport::TBandReportEngine& ReportEngine() {
    static bandreport::TBandReportEngine engine;
    return engine;
}

TPosPrinter* Printer() { return PosGlobals && PosGlobals->OnGetPosPrinter ? PosGlobals->GetPosPrinter() : nullptr; }

// The store the terminal works in: the one the data module opened, else the terminal's.
std::string StoreNumber() {
    if (DM && !DM->StoreNo().empty()) return DM->StoreNo();
    return LIni ? LIni->GetStoreNumber() : std::string("100");
}

std::string DataPath() { return PosGlobals ? PosGlobals->DataPath() : std::string(); }

void TellPos(const std::string& Text) {
    if (PosGlobals) PosGlobals->MessageOk(Text, "POS");
}

class TMigrationTarget : public TSettingsMigrationTarget {
public:
    void SetDiscountName(int N, const std::string& V) override { DiscountKeys->Items(N).SetName(V); }
    void SetDiscountRate(int N, Currency V) override { DiscountKeys->Items(N).SetRate(V); }
    void SetDiscountApply(int N, int32_t V) override { DiscountKeys->Items(N).SetApply(V); }
    void SetDiscountDays(int N, int32_t V) override { DiscountKeys->Items(N).SetDays(V); }
    void SetCardName(int N, const std::string& V) override { Cards->Items(N).SetName(V); }
    void SetCardMinimum(int N, Currency V) override { Cards->Items(N).SetMinimum(V); }
    void SetCardSurcharge(int N, Currency V) override { Cards->Items(N).SetSurcharge(V); }
    void SetCardSurchargeType(int N, int32_t V) override { Cards->Items(N).SetSurchargeType(V); }
    void SetCardSign(int N, bool V) override { Cards->Items(N).SetSign(V); }
    void SetCardCashOut(int N, bool V) override { Cards->Items(N).SetCashOut(V); }
};

// The links between business units, the same for the terminal and a command-line job.
void WireBusinessLinks() {
    // The settings: the printer count comes from the receipt printer; the printers' move
    // to a new terminal number asks, tells the store server and shows on the splash.
    IniLinks().PrinterCount = [] {
        TPosPrinter* p = Printer();
        return p ? p->GetPrinterList(nullptr, true) : 0;
    };
    IniLinks().MessageYesNo = [](const std::string& Text, const std::string& Caption) {
        return PosGlobals && PosGlobals->MessageYesNo(Text, Caption);
    };
    IniLinks().Tx = [](const std::string& Request) {
        if (PosGlobals) PosGlobals->Tx(Request, 3, false);
    };
    IniLinks().DataPath = DataPath;
    IniLinks().SplashProgress = [] {
        if (PosGlobals) PosGlobals->SplashProgress();
    };

    // The touch-menu model and the debtor account CreateGlobals makes.
    CreatePosMenu = MakeZelMenu;
    CreatePosDebtors = MakePosDebtors;
    CreatePosShopper = MakePosShopper;
    SelectDebtor = [](bool CloseAfter) { TfRemoteDebtor::SelectDebtor(CloseAfter); };
    PickShopper = [] { return fFreqShop && fFreqShop->SelectShopper(); };

    // The "eftpay" job's EFTPOS form, with its wait window.
    CreateEftPosForm = [] { return std::make_unique<TfEftPosForm>(); };

    // The store facade.
    StoreLinks().OpenStore = [](const std::string& StoreNo) {
        if (!DM) throw EPosError("The data module is not open");
        if (!DM->OpenStore(StoreNo)) throw EDataModule("Store " + StoreNo + " could not be opened");
        try {
            if (Calc) IndexTotalsWhole();   // entries an append cut before any journal knew of it
        } catch (const std::exception& e) {
            TDM::BugTrack(std::string("Start: the running totals' indexes are not checked: ") + e.what());
        }
        if (Calc) {
            // a sale a crash left half posted is completed now; a damaged one goes to a manager
            TellHeldPostings = false;
            try {
                Calc->ResumePostings();
            } catch (...) {
                TellHeldPostings = true;
                throw;
            }
            TellHeldPostings = true;
            // a debtor payment kept when its posting failed is posted now, once the crashed
            // ones are whole; one that still cannot be is on the manager's screen with them
            PostKeptDebtorPayments(TellPos);
            ShowHeldPostings();
        }
        TZelEndOfDay::ResumeExport();       // and the export of a Z it cut off
    };
    StoreLinks().RefreshItemCache = [](bool Incremental, bool CheckDeleted) {
        if (DMS) DMS->Refresh(Incremental, CheckDeleted);
    };
    StoreLinks().CopyMenuTable = [] {
        if (Menu) Menu->CopyMenuTable();
    };
    StoreLinks().DataPath = DataPath;
    StoreLinks().CustomTenderCount = [] { return CustomTenders ? CustomTenders->Count() : 0; };
    StoreLinks().CustomTenderCopies = [](int Index) { return CustomTenders ? CustomTenders->Items(Index).Copies() : 1; };

    // The set-up rows (cards, discount keys, custom tenders, clerks) and the clerk.
    SetupLinks.DataPath = DataPath;
    SetupLinks.StoreNumber = StoreNumber;
    SetupLinks.TrSumActive = [] { return DM && DM->tTrSum.Active(); };
    SetupLinks.ReadTerminal = [](const std::string& Section, const std::string& Key, const std::string& Default) {
        return LIni ? LIni->ReadString(Section, Key, Default) : Default;
    };
    SetupLinks.WriteTerminal = [](const std::string& Section, const std::string& Key, const std::string& Value) {
        if (LIni) LIni->WriteString(Section, Key, Value);
    };
    ClerkLinks.StoreDrawer = [] { return Store ? Store->GetDrawerPort() : std::string(); };
    ClerkLinks.QuantityDecimals = [] { return Ini ? Ini->QuantityDecimals.GetValue() : 2; };
    TableLogClerkNumber = [] { return Clerk ? Clerk->ClerkNumber() : std::string(); };

    // The sale line's reads of the store, the clerk, the cards and the tenders; the sale
    // controller's hooks join with the controller.
    SaleHooks.StoreNumber = StoreNumber;
    SaleHooks.TaxRate = [](int TaxCode) { return Store ? Store->GetTaxRate(TaxCode) : Currency(); };
    SaleHooks.OTCPriceLevel = [] { return Store ? Store->GetOTCPrice() : 1; };
    SaleHooks.ClerkHasRight = [](int Right) { return !Clerk || Clerk->HasRight(Right); };
    SaleHooks.ClerkTraining = [] { return Clerk && Clerk->HasRight(1); };
    SaleHooks.ClerkNumber = [] { return Clerk ? Clerk->ClerkNumber() : std::string(); };
    SaleHooks.CardName = [](int Card) { return Cards ? Cards->Items(Card).Name() : std::string(); };
    SaleHooks.CustomTenderName = [](int Tender) {
        return CustomTenders ? CustomTenders->Items(Tender).Name() : std::string();
    };
    SaleHooks.CustomTenderCount = [] { return CustomTenders ? CustomTenders->Count() : 0; };
    SaleHooks.ItemNotes = [](const std::string& Code) {
        if (!DMS) return std::string();
        TSQL_PLU& item = DMS->PluRecord();
        return item.Find(Code) ? item.GetNotes() : std::string();
    };
    SaleHooks.LookupItem = LookupItemFacts;
    // The sale's member prices at the club's level; its debtor at the debtor's level and
    // terms. A resumed sale's debtor is selected again.
    SaleHooks.Customer = [] {
        TSaleCustomer c;
        if (Shopper && !SaleTrim(Shopper->AccountNum).empty()) {
            c.ShopperAccount = SaleTrim(Shopper->AccountNum);
            c.ShopperPriceLevel = Shopper->ClubPriceLevel;
        }
        if (Debtors && !SaleTrim(Debtors->AccountNum).empty()) {
            c.DebtorAccount = SaleTrim(Debtors->AccountNum);
            c.DebtorPriceLevel = Debtors->PriceLevel;
            c.DebtorDiscount = Debtors->Discount;
        }
        return c;
    };
    SaleHooks.SelectDebtor = [](const std::string& Account) {
        if (!Debtors || SaleTrim(Account).empty()) return false;
        Debtors->SelectAccount(SaleTrim(Account));
        return !SaleTrim(Debtors->AccountNum).empty();
    };
    SaleHooks.DiscountKey = [](int Key) {
        TDiscountKeyInfo info;
        if (DiscountKeys && Key >= 1 && Key <= DiscountKeys->Count()) {
            info.DollarLimit = DiscountKeys->Items(Key).Limit();
            info.IgnoreIfNotDiscountable = DiscountKeys->Items(Key).IgnoreItem();
        }
        return info;
    };
    SaleHooks.IsTableOpen = [](const std::string& Table) {
        if (!DM) return false;
        for (TDMTable* t : DM->Tables())
            if (t->Name() == Table) return t->Active();
        return false;
    };
    // Transaction numbers come from the data module; the rest of posting (CalcLinks)
    // falls back to the sale hooks and the process-wide objects.
    SaleHooks.NextTransNo = [] {
        std::string number;
        if (!DM) throw EZelGeneralError("The data module is not open");
        DM->GetNextTransNo(false, number);
        return number;
    };
    // A charge sale's rows for the accounting package, appended by its posting.
    FinaliseLinks.ExportSale = ExportSaleToMyob;
    CalcLinks.NextTransNo = [](bool Silent) {
        std::string number;
        if (!DM) throw EZelGeneralError("The data module is not open");
        DM->GetNextTransNo(Silent, number);
        return number;
    };
}

} // namespace

// The sales a start left for a manager (damaged journal or pending marks), on their screen.
void ShowHeldPostings(bool TellWhenNone) {
    if (!Calc) return;
    // the marks alone are shown when asked for: an unreadable one is listed at every terminal
    if (HeldPostings().empty() && KeptDebtorPayments().empty() && (!TellWhenNone || LostPaymentMarks().empty())) {
        if (TellWhenNone && PosGlobals) PosGlobals->MessageOk("No posting is stopped at this terminal.", "Stopped Postings");
        return;
    }
    TfHeldPostings::TLinks l;
    l.Held = [] { return HeldPostings(); };
    l.Decide = [](const std::string& Id, THeldDecision Decision) {
        if (!Calc) return;
        DecideHeldPosting(*Calc, Id, Decision);
        PostKeptDebtorPayments(TellPos);   // those that waited on its rows
    };
    l.Kept = KeptDebtorPayments;
    l.PostKeptTo = [](const std::string& TransNum) {
        if (!SelectDebtor || !Debtors) throw EZelGeneralError("The debtors are not available.");
        // the chooser starts on none, so leaving it chooses none
        const std::string before = Debtors->AccountNum;
        Debtors->SelectAccount("");
        SelectDebtor(false);
        const std::string chosen = SaleTrim(Debtors->AccountNum);
        try {
            if (!chosen.empty()) PostKeptDebtorPaymentTo(TransNum, chosen);
        } catch (...) {
            Debtors->SelectAccount(before);
            throw;
        }
        Debtors->SelectAccount(before);
    };
    l.SetAsideKept = SetAsideKeptDebtorPayment;
    l.Marks = LostPaymentMarks;
    l.ClearMark = ClearLostPaymentMark;
    l.ManagerCheck = [] {
        TPosClerk check;
        return check.RequireManager();
    };
    l.Tell = [](const std::string& Text, const std::string& Caption) {
        if (PosGlobals) PosGlobals->MessageOk(Text, Caption);
    };
    TfHeldPostings f(std::move(l), QApplication::activeWindow());
    f.exec();
}

void WireCommandLine() { WireBusinessLinks(); }

void WireProgram(TTerminal& T) {
    TPosGlobals& hub = T.Welcome->PosGlobals;
    WireBusinessLinks();

    // The global state's reads of the store facade and the settings.
    hub.Links.GetIndustry = [] { return Store ? Store->GetIndustry() : 0; };
    hub.Links.GetOTCName = [] { return Store ? Store->GetOTCName() : std::string("OTC"); };
    hub.Links.GetTableFlagsMode = [] { return Store ? Store->GetTableFlagsMode() : 0; };
    hub.Links.ReadStoreBool = [](const std::string& Section, const std::string& Key, bool Default) {
        return Ini ? Ini->ReadBool(Section, Key, Default) : Default;
    };
    hub.Links.GetClerkName = [](const std::string& Code) {
        std::string name;
        if (DM) DM->GetClerkName(Code, name);
        return name;
    };
    hub.Links.LoadSurcharge = [](TSurchargeInfo&) {
        if (DM) DM->LoadSurcharge();  // fills the hub's SurchargeInfo
    };

    // The on-screen keyboard's services.
    TKeyBoardServices& kb = T.KeyBoard->Services;
    TfWelcome* welcome = T.Welcome.get();
    kb.PlayBeep = [welcome](bool bad) { welcome->PlayBeep(bad); };
    SetWavePlayer(QtWavePlayer());
    // The memory keys are the store's, shared by every terminal.
    kb.ReadMemoryKey = [](int n) {
        return Ini ? Ini->ReadIndexedString("Keyboard", "Memory", n, "mem" + std::to_string(n))
                   : "mem" + std::to_string(n);
    };
    kb.WriteMemoryKey = [](int n, const std::string& v) {
        if (Ini) Ini->WriteString("Keyboard", "Memory" + std::to_string(n), v);
    };
    kb.SimpleClerk = [] { return Ini ? Ini->ReadIntSetting(148) : 0; };
    kb.ClerkStart = [] { return Ini ? Ini->ClerkStart.GetValue() : 2; };
    kb.ClerkLength = [] { return Ini ? Ini->ClerkLength.GetValue() : 5; };
    kb.IsMasterCode = IsMasterCode;
    kb.Scanner = [] {
        TScannerSettings s;
        if (Store) {
            s.Enabled = Store->GetScannerEnabled();
            s.Port = Store->GetScannerPort();
            s.Baud = Store->GetScannerBaud();
        }
        return s;
    };
    // The scanner's port goes through the one port registry; while the sales screen's
    // scanner holds it, its scans reach the keyboard from there.
    kb.ClaimPort = [](const std::string& port, const std::string& owner) {
        if (fMain && fMain->ScannerOpen()) return std::string();
        const std::string path = PortDevicePath(port);
        if (path.empty() || !TPortUsage::CanUse(port, owner, false)) return std::string();
        TPortUsage::Claim(port, owner);
        return path;
    };
    kb.ReleasePort = [](const std::string& port) {
        try {
            TPortUsage::Release(port, "Barcode Scanner", false);
        } catch (const std::exception& e) {
            TDM::BugTrack(e.what());
        }
    };
    // The wristband reader answers the clerk prompts.
    kb.KepListen = [](std::function<void(const std::string&)> Callback) {
        PosKep().Listen(std::move(Callback));
        return PosKep().Listening();
    };
    kb.KepStop = [] { PosKep().Listen(nullptr); };
    kb.GetLogonTimer = [] { return fMain && fMain->LogonTimerEnabled(); };
    kb.SetLogonTimer = [](bool on) {
        if (fMain) fMain->SetLogonTimerEnabled(on);
    };
    kb.ReprintLastReceipt = [] {
        if (TPosPrinter* p = Printer()) p->ReprintLastReceipt();
    };
    kb.IsTerminating = [] { return ApplicationTerminated() || QCoreApplication::closingDown(); };
    kb.IsSmallMsgBoxActive = [] { return GetMsgBox()->isVisible(); };

    // The start menu's own links; the sale controller is the sales screen's.
    welcome->Links.EnsureStoreOpen = [&T] { return T.EnsureStoreOpen(); };
    welcome->Links.GetPosMain = [] { return MainController; };
    welcome->Links.ShowStoppedPostings = [] { ShowHeldPostings(true); };
    welcome->Links.CashDeclared = [](Currency Counted, Currency Expected) {
        if (Calc) Calc->CashDeclared(Counted, Expected);
    };
    welcome->Links.GetPizzaNo = [] {
        std::string number;
        if (DM) DM->GetNextPizzaNo(number);
        return number;
    };

    // The A4 documents and report templates: our band-report renderer is the engine.
    VornCrystal().Links.Engine = [] { return &ReportEngine(); };
    VornCrystal().Links.ContinueAnyway = [](const std::string& Text) {
        // The box's second button answers Cancel here.
        TfMsgBox* box = GetFMsgBox();
        const QString no = box->btnNo->text();
        box->btnNo->setText(QStringLiteral("Cancel"));
        const int answer = ShowMsgBox(QStringLiteral("Print Engine Error"), AnsiToQ(Text), MsgDlgSet({mbOK, mbNo}));
        box->btnNo->setText(no);
        return answer == mrOk;
    };
}

void WireChat(TTerminal& T) {
    // Pushed lines about items name their store; only this store's count.
    T.Chat->PosChat().OnGetStoreNumber = StoreNumber;
    T.Chat->PosChat().OnItemCacheStale = [] {
        if (Store) Store->SetItemCacheStale();
    };
    // Neither link asks anything while the sales screen has a sale on its way to its posting.
    for (TPosChat* link : {&T.Chat->PosChat(), &T.Chat->PosShopO()})
        link->Dialogs.Held = [] { return fMain && fMain->SaleBusy(); };
}

void WireDataModule(TTerminal&) {
    // A path refused is told and the dialog opens again; cancelled, the start ends.
    DM->OnLocateFile = [](std::string& FileName) {
        for (bool refused = false;; refused = false) {
            if (TfDBPath::ChooseDataFile(nullptr, FileName, [&](const std::string& Complaint) {
                    refused = true;
                    if (PosGlobals) PosGlobals->MessageOk(Complaint, "Sorry");
                }))
                return true;
            if (!refused) return false;
        }
    };
    DM->OnRefreshPluData = [](int Moment) {
        if (Store) Store->RefreshPluData(Moment);
    };
    DM->OnGetTerminalStoreNumber = [] { return LIni ? LIni->GetStoreNumber() : std::string("100"); };
    DM->OnAppendBiTransaction = [](TDbfTable& Header) { AppendBiTransaction(Header); };
    DM->OnAppendBiDetail = [](TDbfTable& Line) { AppendBiDetail(Line); };
    DM->OnRefreshItemCache = [] {
        if (DMS) DMS->Refresh(false, true);
    };
    DM->OnOffersInSetup = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* nav = qobject_cast<TfSetupForm*>(w); nav && nav->isVisible() && qobject_cast<TfOffers*>(nav->CurrentPage()))
                return true;
        return false;
    };
    // Every sale header sets the room-charge folder; an OZWIZ store also gets the tenders.
    DM->OnRoomChargeFolder = [](const std::string& Folder) { SetRoomChargePath(Folder); };
    DM->OnPostRoomChargeTenders = [](const std::string& System) {
        if (auto post = TCustomRoomCharge::CreateForSystem(System)) post->PostTenders();
    };
    DM->OnDebtorUnsent = [](const std::string& Account) { return DebtorUnsent(Account); };
}

void WireItemCache(TTerminal&) {
    DMS->OnGetStoreNumber = StoreNumber;
    DMS->OnGetExportStoreId = [] { return LIni ? LIni->ReadString("VidevOR", "StoreId", "") : std::string(); };
    DMS->OnSqlFailed = [](const std::string& Text, const std::string& Caption) {
        switch (GetMsgBox()->ShowOptions3(AnsiToQ(Text), AnsiToQ(Caption), QStringLiteral("Exit program"),
                                          QStringLiteral("Synchronize data"), QStringLiteral("Ignore"))) {
        case mrYes: return 1;
        case mrNo: return 2;
        default: return 3;
        }
    };
    DMS->OnAddQuickPLU = [](const std::string& PluNum, Currency Price1) {
        if (DM) DM->AddQuickPLU(PluNum, Price1);
    };
    DMS->OnSynchronise = [] {
        if (fMain) fMain->PostUserMessage(1);
    };
}

// The item dialogs of the sales screen: each made for one showing, but the store chooser,
// which keeps its list.
void WireItemExtras(TfMain& M) {
    TMainSeams& s = M.Seams;
    s.AskPriceLevel = [&M] { return TfPriceLevel(&M).AskLevel(); };
    s.AskPluShift = [&M](const std::string&) { TfPriceLevel(&M).AskPluShift(*M.ID_Sell); };
    s.ShowItemInfo = [&M](const std::string& Code) { TfItemInfo(&M).ShowItem(Code); };
    s.ItemInfoOpen = [] { return ItemInfoIsOpen(); };
    s.ItemInfoKey = [&M](const std::string& Code) { OpenItemInfoFromSale(&M, Code); };
    s.TareWeight = [&M] { TfTareWeight(&M).exec(); };
    s.ChooseWarranty = [&M] { TfWarranty(&M).Execute(); };
    s.EditWarranties = [&M] { TfWarrantyEdit(&M).ShowModal(); };
    s.ShowJournal = [&M] { TfJournalView::ShowJournal(&M, [&M] { M.NewSale(); }); };
    s.ShowCertificate = [&M] { TfCertificate(&M).Execute(CurrentSale ? CurrentSale->ItemCount() : 0); };
    s.StockLookup = [](const std::string& StockCode) {
        if (fStockLookup) fStockLookup->ShowStock(StockCode);
    };
    s.SelectTransferStore = [] { return fStoreSelect && fStoreSelect->exec() == QDialog::Accepted; };
    s.TransferTarget = [] { return fStoreSelect ? fStoreSelect->SelectedStore() + " " + fStoreSelect->SelectedName() : std::string(); };
    s.FinishTransfer = [&M] {
        if (fStoreSelect) fStoreSelect->PrintTransfer(M);
    };
}

void WireWorkingForms(TTerminal& T) {
    TWelcomeLinks& l = T.Welcome->Links;
    TfWelcome* welcome = T.Welcome.get();
    auto tell = [welcome](const QString& text) { welcome->PosGlobals.MessageOk(QToAnsi(text), "POS"); };
    if (TfMain* m = T.Forms->Main) {
        l.MainForm = m;
        l.Main = m;
        l.SetMainStartFlag = [m] { m->StartFlag = true; };
        m->OnLeave = [welcome] { welcome->show(); };
        // A pump ticket naming an unmapped pump opens the fuel pump map as a dialog.
        m->Seams.ShowFuelConfig = [welcome] { ShowFuelConfig(SetupNavigatorLinks(*welcome)); };
        // A fashion item's variant is picked on the size and colour matrix.
        m->Seams.Matrix = [m](const std::string& PluNum, const std::string& Caption, std::string& Chosen) {
            TfMatrix matrix(m);
            matrix.ShowMatrix(PluNum, Caption);
            Chosen = matrix.SelectedText;
            return matrix.SelectedId;
        };
        m->Seams.ShowBlackBoard = [m] { ShowBlackBoard(m); };
        // The chosen shopper's details, checked with the customer (FreqShop:PostEdit).
        m->Seams.ShowShopperDetails = [m] { TfFsDetails::ShowFor(m); };
        m->Seams.SelectShopper = [] { return PickShopper && PickShopper(); };
        // The menu button editor; the sales screen shows the menus as saved.
        m->Seams.EditMenus = [m] {
            TfButtonEdit::EditMenus(m);
            m->ReleaseMenus(true, true);
            m->LoadMenus(5);
        };
        // A manager's long press on a menu button edits that menu; the lists reload after.
        m->Seams.EditMenu = [m](const std::string& MenuCode) { TfButtonEdit::EditMenu(MenuCode, m); };
        m->Seams.PrintOpenSales = [welcome] {
            if (auto* p = dynamic_cast<TfPrintForm*>(welcome->Links.Print)) p->PrintOpenSalesReport();
        };
        // The snapshot's "POS" print is the clerk report's cash/card report on the print form.
        m->Seams.ShowShiftSnapshot = [m, &T](int Page) {
            TfShiftSnapshot f(
                [&T](const std::vector<std::string>& Lines) {
                    if (T.Forms && T.Forms->Print) T.Forms->Print->ShowAndPrintReport(Lines);
                },
                m);
            f.ShowPage(Page);
        };
        // The choice popup and the multi-part builder open from the screen's events.
        m->WireChoiceForms();
        WireItemExtras(*m);
        // Total on a sale without lines, the part payments list and the reason dialogs.
        m->Seams.MiscPayments = [m] {
            TfPayMisc menu(m);
            return menu.ShowMenu();
        };
        m->Seams.ShowPartPayments = [m](const std::vector<std::string>& Entries) {
            TfR_PartPay list(m);
            list.Fill(Entries);
            list.OpenPage();
        };
        m->Seams.AskDeleteReason = [m](int Row) { return TfPayout(m).AskDeleteReason(Row); };
        m->Seams.AskCancelReason = [m](Currency Total) { return TfPayout(m).AskCancelReason(Total); };
        m->Seams.AskRefundReason = [m] { return TfPayout(m).AskRefundReason(); };
        // The clerk's refusals show on the sales screen's status line.
        ClerkLinks.SetStatusMsg = [m](TStatMsg Msg) { m->SetStatusMsg(Msg); };
        // Total tenders on the tender screen, whose copies button gives the receipts.
        if (TfPayment* pay = fPayment) {
            m->PaySale = [pay, m](bool AllowSplit) {
                const int result = pay->PaySale(AllowSplit);
                m->ReceiptCopies = pay->ReceiptCopies();
                return result;
            };
            // A part payment of the bill, whose copies button gives the receipts too.
            m->Seams.PartPayment = [pay, m] {
                const bool paid = pay->PayPart(PaymentMode::PartPay);
                m->ReceiptCopies = pay->ReceiptCopies();
                return paid;
            };
            // The clerk stays logged on while the EFTPOS terminal works.
            pay->Session.Hooks.LogonTimer = [m](bool On) {
                const bool was = m->LogonTimer->isActive();
                if (On)
                    m->LogonTimer->start();
                else
                    m->LogonTimer->stop();
                return was;
            };
        }
    }
    if (TfPrintForm* p = T.Forms->Print) {
        l.Print = p;
        p->Tell = tell;
        // The receipt printer lives on the print form, and goes with it.
        l.GetPosPrinter = [&T]() -> TPosPrinter* { return T.Forms && T.Forms->Print ? &T.Forms->Print->PosPrinter : nullptr; };
        // The period reports: the X report run on the form's printer; what the preview
        // shows is what gets mailed.
        p->MakeEndOfDay = [p, welcome](bool Crystal) -> std::unique_ptr<TEndOfDay> {
            auto run = std::make_unique<TZelEndOfDay>(p->PosPrinter, Crystal);
            run->Backup = [welcome] { welcome->miBackupClick(); };
            run->ShowExport = [] {
                if (auto f = MakeExportForm(nullptr)) f->ShowPage(0);
            };
            run->PrintedText = [p] {
                std::string text;
                for (const auto& line : p->MemoLines()) {
                    std::string shown = TPosPrinter::StripMarkup(line);
                    while (!shown.empty() && (shown.back() == '\r' || shown.back() == '\n')) shown.pop_back();
                    text += shown + "\r\n";
                }
                return text;
            };
            return run;
        };
        // A printed sale's item stubs and validation slip.
        p->PosPrinter.OnPrintValidation = [p] { p->PosPrinterPrintValidation(); };
        // The open-sales report lists the tables screen's open sales.
        p->CountCash = [](Currency& Counted) { return TfCashupForm(nullptr).Execute(Counted); };
        p->GetSuspendedNames = [&T] {
            std::vector<std::string> names;
            if (T.Forms && T.Forms->Suspend) T.Forms->Suspend->GetSuspendedNames(names);
            return names;
        };
    }
    if (auto* panel = dynamic_cast<TfCustomerPanel*>(T.Forms->Find("TfCustomerPanel"))) {
        panel->StartMenuShowing = [welcome] { return welcome->isVisible(); };
        panel->PreviewShowing = [&T] { return T.Forms && T.Forms->Print && T.Forms->Print->isVisible(); };
        panel->Message = [welcome](const std::string& Text) { welcome->PosGlobals.MessageOk(Text, "POS"); };
        if (TfMain* m = T.Forms->Main) m->CustomerPanel = panel;
        panel->PlaceOnMonitor();
    }
    if (TfSuspendForm* s = T.Forms->Suspend) {
        l.Suspend = s;
        s->Tell = tell;
    }
    // The tables screen picks the table of a new sale and the parked sale to resume.
    if (TfMain* m = T.Forms->Main) {
        // The manager menu's time and attendance prints through the print form.
        m->Seams.ShowAttendance = [&T, m] {
            TfAttendance f(T.Forms ? T.Forms->Print : nullptr, m);
            f.ShowModal();
        };
        m->Seams.PickTable = [](bool OTCMode) { return fSuspend ? fSuspend->PickTable(OTCMode) : std::string("OTC"); };
        m->Seams.PickSuspendedSale = [] { return fSuspend ? fSuspend->PickSuspendedSale() : std::string(); };
    }
    l.SelectTable = [](std::string& Flag) { SelectTable(Flag); };
    // Clerk log-on: a finger answers the clerk prompt with Options:SimpleClerk 2, and the
    // clerk-button screen stays behind the keyboard while it is up.
    if (TfKeyBoard* kb = T.KeyBoard.get()) {
        kb->Services.FingerPrintIdentify = [kb] {
            TfFingerPrintForm form(kb->key("btnOn"), kb->key("btnOff"), kb);
            return form.Execute();
        };
        kb->Services.SetLogonKeyboardUp = [](bool Up) {
            if (fClerkLogOn) fClerkLogOn->SetKeyboardUp(Up);
        };
    }
    FingerReaderFactory() = MakeFingerReader;
    if (TfProgress* p = T.Forms->Progress) p->SetDevMode(LIni && LIni->ReadBoolSetting(sidDevMode));
    l.MakeSetup = [welcome](QWidget* Owner) {
        TSetupLinksUi links = SetupNavigatorLinks(*welcome);
        links.EditItems = [Owner] { EditPLUs(Owner); };
        links.EditMenus = [Owner] { TfButtonEdit::EditMenus(Owner); };
        return MakeSetupNavigator(Owner, links);
    };
    // The export form's files open in the program the system associates with them.
    l.MakeExport = [welcome](QWidget* Owner) {
        auto f = MakeExportForm(Owner);
        if (auto* form = dynamic_cast<TfExportForm*>(f.get()))
            form->OpenFile = [welcome](const std::string& File) {
                return welcome->Links.ShellOpen ? welcome->Links.ShellOpen(File) : ShellOpen(File);
            };
        return f;
    };
    l.ImportPLUs = [welcome] { ImportPLUsAsked(welcome); };
    l.MakeSupplies = MakeSuppliesForm;
    // The drawer count before the period reports (Reports:Cashup).
    l.MakeCashup = [](QWidget* Owner) -> std::unique_ptr<TfCashup> { return std::make_unique<TfCashupForm>(Owner); };
    // The layby screen, for the start menu's report, the misc payments and the layby key.
    l.MakeLayby = [&T](QWidget* Owner) -> std::unique_ptr<TfLayby> {
        auto f = std::make_unique<TfLaybyForm>(Owner);
        f->Print = T.Forms ? T.Forms->Print : nullptr;
        return f;
    };
    // The clerk report prints through the print form.
    l.ShowClerkReport = [&T](QWidget* Owner, int) {
        TfClerkReportForm f(
            [&T](const std::vector<std::string>& Lines) {
                if (T.Forms && T.Forms->Print) T.Forms->Print->ShowAndPrintReport(Lines);
            },
            Owner);
        f.ShowModal();
    };
    // The report options form prints through the print form: text on its receipt
    // printer, A4 templates into its report page.
    l.MakeBestWorst = [&T](QWidget* Owner) -> std::unique_ptr<TfBestWorst> {
        auto print = [&T] { return T.Forms ? T.Forms->Print : nullptr; };
        TBestWorstLinks links;
        links.ShowAndPrintReport = [print](const std::vector<std::string>& Lines) {
            if (TfPrintForm* p = print()) p->ShowAndPrintReport(Lines);
        };
        links.OutputReport = [print](const std::vector<std::string>& Lines) {
            if (TfPrintForm* p = print()) p->OutputReport(Lines);
        };
        links.PrintLines = [print](const std::vector<std::string>& Lines) {
            if (TfPrintForm* p = print()) p->PosPrinter.PrintLines(Lines, true, true);
        };
        links.RunA4 = [print](const std::string& Template, bool Direct) {
            TfPrintForm* p = print();
            if (!p || !p->RunCrystalReport) return;
            if (!Direct) p->PosPrinter.DoShowPreview();
            p->RunCrystalReport(Template, 1, Direct);
            if (Direct) return;
            p->SelectPage(TfPrintForm::pgCrystal);
            p->PosPrinter.DoHidePreview();
        };
        return std::make_unique<TfBestWorstForm>(std::move(links), Owner);
    };
    // The item listings print on the print form's printer; the paid-out report through it.
    l.MakePluReport = [&T](QWidget* Owner) -> std::unique_ptr<TfPluReport> {
        return std::make_unique<TfPluReportForm>(T.Forms ? T.Forms->Print : nullptr, Owner);
    };
    l.MakePayoutRep = [&T](QWidget* Owner) -> std::unique_ptr<TfPayoutRep> {
        return std::make_unique<TfPayoutRepForm>(
            [&T](const std::vector<std::string>& Lines) {
                if (T.Forms && T.Forms->Print) T.Forms->Print->ShowAndPrintReport(Lines);
            },
            Owner);
    };
    // The debtors page: the owing report through the report options form, the refund
    // on the sales screen, and the file and folder dialogs.
    DebtorsLinks.PrintInvoicesOwing = [make = l.MakeBestWorst](const std::string& Account) {
        if (!make) return;
        if (auto f = make(QApplication::activeWindow())) f->PrintInvoicesOwing(Account);
    };
    DebtorsLinks.RefundTransaction = [](const std::string& Number) {
        if (fMain) fMain->RefundTransaction(Number);
    };
    DebtorsLinks.ChooseFile = [](QWidget* Owner, const QString& Title, const QString& Filter, const QString& Start) {
        return ChooseFile(Owner, Title, Start, {Filter}, false);
    };
    DebtorsLinks.BrowseFolder = [](QWidget* Owner, std::string& Folder) { return BrowseForFolder(Owner, Folder); };
    WireItemEditor(T);
}

void WireItemEditor(TTerminal& T) {
    TPLUEditLinks& e = PLUEditLinks;
    TfKeyBoard* kb = T.KeyBoard.get();
    e.EnterScanner = [kb](const std::string& TextIn, int Len, const std::string& Title) {
        return kb->EnterTextScanner(TextIn, Len, Title, true);
    };
    e.EnterDate = [](TDateTime& Date, const std::string& Title) { return EditDateTime(Date, Title, false); };
    e.ImageBrowser = [&T] { return T.ImageBrowser.get(); };
    e.SendItems = [] {
        if (auto f = MakeExportForm(nullptr)) f->ShowPage(2);
    };
    e.CopyMenuTable = [] {
        if (Menu) Menu->CopyMenuTable();
    };
    e.MenuNames = [] {
        std::vector<std::string> names;
        if (auto* m = dynamic_cast<TZelMenu*>(Menu)) m->LoadMenuNames(names, false, false);
        return names;
    };
}

void WireSaleController(TPosMain& Controller) {
    // The controller sets the sale line's hooks and the clerk's status line itself; the
    // size-colour stock (TDM.UpdatePluSubOnHand) joins here with the line's sub-item.
    Controller.Links.Terminating = [] { return ApplicationTerminated(); };
    Controller.Links.GetTableStatus = [](const std::string& SaleID) {
        return DM ? std::string(1, DM->GetTableStatus(SaleID)) : std::string();
    };
    Controller.Links.VoidItem = [](TSellItem& Line) {
        if (Calc) Calc->VoidItem(Line);
    };
}

void MigrateSettings() {
    if (!Ini || !Cards || !DiscountKeys) return;
    TMigrationTarget target;
    target.DiscountCount = DiscountKeys->Count();
    target.CardCount = Cards->Count();
    Ini->MigrateDiscountsAndCards(target);
}

void UnwireProgram() {
    PosKep().Listen(nullptr);
    StopQtWavePlayer();
    SetWavePlayer(nullptr);
    CreatePosMenu = nullptr;
    CreatePosDebtors = nullptr;
    CreatePosShopper = nullptr;
    SelectDebtor = nullptr;
    DebtorsLinks = TDebtorsLinks();
    PickShopper = nullptr;
    CreateEftPosForm = nullptr;
    StoreLinks() = TStoreLinks();
    SetupLinks = TSetupLinks();
    PLUEditLinks = TPLUEditLinks();
    ClerkLinks = TClerkLinks();
    SaleHooks = TSaleHooks();
    IniLinks() = TIniLinks();
    TableLogClerkNumber = nullptr;
    CalcLinks = TCalcLinks();
    FinaliseLinks.ExportSale = nullptr;
    VornCrystal().CloseReport();
    VornCrystal().Links = TVornCrystalLinks();
    if (Terminal && Terminal->Welcome) Terminal->Welcome->Links.GetPosPrinter = nullptr;
}
