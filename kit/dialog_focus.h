// The keyboard's focus given back to the page once a dialog over it has closed.
#pragma once

class QDialog;

// Once `dialog` has closed, however it closed, the window it was over is the active one again
// and the page shown then has the focus (where it had it, or its first widget): without a window
// manager that gives it back, or after a file name typed and Return, every key would otherwise
// go nowhere. The file dialogs (screens/file_dialogs.h) do it themselves; every other dialog
// over a page calls it.
void focusPageOnClose(QDialog *dialog);
