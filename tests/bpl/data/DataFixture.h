#pragma once
// A store made by mkstore, the global state with its events caught, and a data module on
// the store. Used by the data-module tests.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "bpl/data/ZelData.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/FileNames.h"
#include "mkstore/MkStore.h"

struct TDataFixture : ::testing::Test {
    postest::TTempDir dir;
    std::string data;
    std::unique_ptr<TPosGlobals> hub;
    std::unique_ptr<TDM> dm;
    std::vector<std::string> messages;   // "caption: text"
    int terminated = 0;

    void SetUp() override {
        data = dir.path() + "/data";
        hub = std::make_unique<TPosGlobals>();
        PosGlobals = hub.get();
        hub->OnMessageOk = [this](const std::string& t, const std::string& c) {
            messages.push_back(c + ": " + t);
            return true;
        };
        hub->OnMessageYesNo = [this](const std::string& t, const std::string& c) {
            messages.push_back(c + ": " + t);
            return false;
        };
        hub->OnTerminate = [this] { ++terminated; };
        hub->OnSplashMessage = [](const std::string&) {};
        hub->OnYieldFor = [](int) {};
        hub->OnBugTrack = [](const std::string& s) { TDM::BugTrack(s); };
    }
    void TearDown() override {
        dm.reset();
        PosGlobals = nullptr;
        hub.reset();
    }
    void MakeStore(const std::string& store = "100", bool alias = true) {
        mkstore::TOptions o;
        o.Store = store;
        if (!alias) o.AliasFile = "-";
        mkstore::MakeStore(data, o);
    }
    // A module in command-line mode on the store folder (no server, no questions).
    void OpenModule() {
        hub->CommandLineMode = true;
        dm = std::make_unique<TDM>();
        dm->SetDataPath(data);
    }
    std::string BugLog() { return postest::ReadFile(TDM::StatusFileName()); }
    bool Said(const std::string& part) const {
        for (const auto& m : messages)
            if (m.find(part) != std::string::npos) return true;
        return false;
    }
};
