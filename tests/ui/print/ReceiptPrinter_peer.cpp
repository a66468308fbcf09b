// The receipt printer as the program wires it: owned by the print form, reached through
// the global state, printing a training sale through the store-server peer.
#include <filesystem>

#include "bpl/print/ZelPrint.h"
#include "bpl/sale/ZelCalc.h"
#include "bpl/sale/ZelClerk.h"
#include "bpl/shell/ZelIni.h"
#include "dbf/DbfTable.h"
#include "ui/print/PrintForms.h"
#include "ui/shell/TerminalFixture.h"

namespace {

const std::string S = "\xA6";

struct ReceiptPrinter : TTerminalFixture {
    void SetUp() override {
        TTerminalFixture::SetUp();
        ASSERT_TRUE(StartTerminal()) << terminal->Failure;
    }
    // Clerk group 2 ("Staff") gets option right 1: its clerks train.
    void StaffTrain() {
        TDbfTable t;
        t.SetDatabaseName(data);
        t.SetTableName("CLERKGRP.DBF");
        t.Open();
        for (t.First(); !t.Eof(); t.Next())
            if (t.FieldByName("NUMBER").AsInteger() == 2) {
                t.Edit();
                t.FieldByName("OPTIONS").SetAsString("1" + std::string(29, '0'));
                t.Post();
            }
        t.Close();
    }
    std::string Preview() { return postest::ReadFile(JoinPath(TerminalDir(), "INVOICE.WPI")); }
};

TEST_F(ReceiptPrinter, IsThePrintFormsAndAnswersItsEvents) {
    TPosPrinter* p = Hub().GetPosPrinter();
    ASSERT_EQ(p, &terminal->Forms->Print->PosPrinter);
    LIni->WriteIndexedString("Print", "Output", 1, "Screen");
    p->PrintText("Specials today", false, false);
    EXPECT_TRUE(Said("POS: Print preview is not available in this version."));
    EXPECT_EQ(terminal->Forms->Print->Memo, (std::vector<std::string>{"Specials today", "\r\n\r\n\r\n\r\n", S + "C"}));
}

TEST_F(ReceiptPrinter, ATrainingSaleFinalisesAndPrintsItsReceiptThroughTheServer) {
    StaffTrain();
    LIni->WriteIndexedString("Print", "Port", 1, "NRECEIPT");
    LIni->WriteIndexedString("Print", "Output", 1, "Printer");
    Clerk->SignOn("2");
    ASSERT_TRUE(Clerk->HasRight(1));
    Calc->FinaliseSale(1);
    EXPECT_TRUE(Said("Training Mode: Draw just opened."));
    EXPECT_FALSE(Said("not sent to the printer"));
    const std::string job = postest::ReadFile(JoinPath(JoinPath(data, "Print"), "NRECEIPT.1"));
    EXPECT_NE(job.find("Receipt layout is not available in this version.\r\n"), std::string::npos);
    EXPECT_EQ(Preview(), job);
    EXPECT_NE(postest::ReadFile(peer->LogFile()).find("PRINT" + S + "PRINT" + S + "NRECEIPT.1"), std::string::npos);
}

} // namespace
