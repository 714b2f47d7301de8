#include "screens/list/list_screen.h"

#include "kit/icons.h"
#include "kit/my_app.h"
#include "screens/list/loading_list.h"

#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>
#include <utility>

ListScreen::ListScreen(MyApp &app, const QString &title)
    : ScreenFrame(app, title), appLogic(app.appLogic())
{}

void ListScreen::setList(LoadingList *view, QWidget *body)
{
    view_ = view;
    setBody(body ? body : view);
    setReload([this] { reload(); });
}

void ListScreen::reload()
{
    view_->reloading();
    fetch();
}

void ListScreen::showSendsUnderWay(std::function<bool()> underWay)
{
    sending_ = new QLabel(QStringLiteral("Отправляется…"), this);
    sending_->setObjectName(QStringLiteral("sending"));
    sending_->setAlignment(Qt::AlignCenter);
    sending_->setContentsMargins(0, 4, 0, 4);
    sending_->setAutoFillBackground(true);
    QPalette palette = sending_->palette();
    palette.setColor(QPalette::Window, QColor(0xE3, 0xF2, 0xFD));
    palette.setColor(QPalette::WindowText, Qt::black);
    sending_->setPalette(palette);
    // Under the top bar, above the list.
    static_cast<QVBoxLayout *>(layout())->insertWidget(1, sending_);
    const auto update = [this, underWay = std::move(underWay)] {
        sending_->setVisible(underWay());
    };
    connect(&appLogic, &AppLogic::sendsChanged, this, update);
    update();
}

void ListScreen::showEvent(QShowEvent *event)
{
    ScreenFrame::showEvent(event);
    // The window shown again after it was minimised shows the same list.
    if (event->spontaneous() || !view_)
        return;
    if (std::exchange(shown_, true) && rereadOnShow_) {
        view_->reloading(true);
        fetch();
    }
}

void ListScreen::setAddButton(const QString &toolTip, std::function<ScreenFrame *()> open)
{
    setBackArrow();
    setActionButton(icons::add(), toolTip, [this, open = std::move(open)] { app().push(open()); });
}

AppLogic::ArrayDone ListScreen::showing(std::function<void(RecordArray)> show)
{
    return [this, show = std::move(show)](std::optional<RecordArray> records, const Failure &why) {
        if (!records) {
            view_->fetchFailed(app(), why.message(), [this] { fetch(); });
            return;
        }
        show(std::move(*records));
    };
}

void ListScreen::nameList()
{
    view_->list()->setAccessibleName(titleLabel()->text());
}
