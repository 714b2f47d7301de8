// The client as the program starts it.
#pragma once

#include "kit/my_app.h"

#include <memory>

// Names the application, registers the factory of the shared AppLogic (built from the
// build-time settings) and shows the window with the start screen on its stack. Needs the
// QApplication to exist.
std::unique_ptr<MyApp> startClient();
