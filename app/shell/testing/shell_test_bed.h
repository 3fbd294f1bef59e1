// The program's global object as the main window and the windows it opens
// expect it, for the shell's window tests: settings and the program folder in
// a scratch folder, user level 1, message boxes answered by a recorder.
//   class MyWindows : public TShellTestBed { ... };
// A fixture whose global object needs a device link environment of its own
// overrides LinkEnvironment.
#pragma once

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "app/base/testing/message_box_recorder.h"
#include "app/shell/global/glb.h"
#include "platform/paths/paths.h"

class TShellTestBed : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
        SetAppDir(AppDir());
        glb_ = std::make_unique<TGlb>(LinkEnvironment());
        Glb = glb_.get();
        Glb->UserLevel = 1;
    }
    // Windows are gone before the global object they use: a fixture that
    // keeps windows drops them before it calls this.
    void TearDown() override {
        glb_.reset();
        Glb = nullptr;
        SetAppDir("");
    }

    // The device link's environment the global object starts with.
    virtual TDeviceLinkEnvironment LinkEnvironment() { return {}; }
    // An environment without an instrument: a window's read at opening ends
    // at once in the link's message that no bridge is there.
    static TDeviceLinkEnvironment NoInstrument() {
        TDeviceLinkEnvironment Env;
        Env.FindPort = [] { return TUsbComPort{}; };
        return Env;
    }
    // The program folder, with its closing slash.
    std::string AppDir() const { return dir_.path().toStdString() + "/"; }

    QTemporaryDir dir_;
    TMessageBoxRecorder boxes_;
    std::unique_ptr<TGlb> glb_;
};
