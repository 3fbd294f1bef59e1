// Every window of the shell, the device windows and the report-script
// window, made for checking their texts: what the language texts of the
// program must cover.
//
// The windows are made as the program makes them, not shown, and owned by
// the caller. The main window comes first. The engine's own two windows are
// not among them: their texts are the engine's, in English, in every
// language.
#pragma once

#include <QWidget>
#include <memory>
#include <vector>

#include "app/device/editors/device_window.h"

std::vector<std::unique_ptr<QWidget>> MakeEveryWindow(const TDeviceWindowContext& Context);
