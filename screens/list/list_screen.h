// What the list screens share: a body that is a LoadingList, F5 and «Повторить» fetching the
// list again, and, on the screens below the start, the back arrow and a round add button.
#pragma once

#include "core/bloc.h"
#include "kit/screen_frame.h"

#include <functional>

class LoadingList;
class QLabel;

class ListScreen : public ScreenFrame
{
    Q_OBJECT
public:
    LoadingList *listView() const { return view_; }

protected:
    ListScreen(MyApp &app, const QString &title);

    // Asks for the list; it replaces what is shown when it arrives.
    virtual void fetch() = 0;
    // Asks for the list again (F5): while none is shown, a screen reader hears it is loading.
    void reload();

    // Shown again, uncovered by the page above it going, a list that nothing else keeps current
    // asks for its records again: they may have changed meanwhile (a test added or copied on
    // the page above). The list shown stays until they come.
    void setRereadOnShow() { rereadOnShow_ = true; }
    void showEvent(QShowEvent *event) override;

    // `view` shows the list; `body`, the page's body, holds it (the view itself by default).
    // F5 fetches again.
    void setList(LoadingList *view, QWidget *body = nullptr);
    // The back arrow, and the add button (Ctrl+N), with `toolTip`, that opens the page `open`
    // makes.
    void setAddButton(const QString &toolTip, std::function<ScreenFrame *()> open);
    // A fetch's `done`: `show` takes the records; when none came, the list says why, and
    // «Повторить» fetches again.
    AppLogic::ArrayDone showing(std::function<void(RecordArray)> show);
    // The list is named by the page's title.
    void nameList();
    // A line under the top bar, «Отправляется…», while `underWay` says a send this page concerns
    // is on its way (AppLogic::sendsChanged).
    void showSendsUnderWay(std::function<bool()> underWay);

public:
    // The line that shows a send is under way; null on a page without one.
    QLabel *sendingLabel() const { return sending_; }

protected:
    AppLogic &appLogic;

private:
    LoadingList *view_ = nullptr;
    QLabel *sending_ = nullptr;
    bool rereadOnShow_ = false;
    bool shown_ = false; // shown once already
};
