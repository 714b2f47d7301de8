// Sizes relative to the window, read at the moment of the call so that whatever is sized by
// them follows the window when it is resized.
#pragma once

class QWidget;

// Width of the window holding `context`, in logical pixels, times `fraction`.
double getWidth(const QWidget *context, double fraction);

// A tenth of the height of the window holding `context`, in logical pixels.
double getHeight(const QWidget *context);
