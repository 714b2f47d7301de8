#include "screens/client.h"

#include "core/bloc.h"
#include "screens/home_page.h"
#include "screens/widgets.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <utility>

namespace {

constexpr int firstFrameWaitMs = 250;

// Releases AppLogic's requests once the window has painted its first frame, or after a short
// wait when it is not painted (a window that starts hidden), whichever comes first.
class ReleaseSendsAfterFirstFrame : public QObject
{
public:
    ReleaseSendsAfterFirstFrame(QWidget *window, AppLogic &logic) : QObject(window), logic_(logic)
    {
        window->installEventFilter(this);
        QTimer::singleShot(firstFrameWaitMs, this, [this] { release(); });
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The whole window is painted in this one pass: release once it is over.
        if (event->type() == QEvent::Paint)
            QTimer::singleShot(0, this, [this] { release(); });
        return false;
    }

private:
    void release()
    {
        if (std::exchange(released_, true))
            return;
        logic_.releaseSends();
        deleteLater();
    }

    AppLogic &logic_;
    bool released_ = false;
};

} // namespace

std::unique_ptr<MyApp> startClient()
{
    QApplication::setApplicationName(QStringLiteral("testadmin"));
    QApplication::setApplicationDisplayName(QStringLiteral("Администрирование тестов"));

    // The one AppLogic of the run, made when the first screen asks for it.
    AppLogic::registerFactory([] { return new AppLogic(ServerConfig::fromBuild()); });
    AppLogic &logic = AppLogic::shared();

    // The start screen asks for the grades as it is built. That request loads the TLS library
    // and opens a connection, so it waits for the window's first frame: the window shows first.
    logic.holdSends();
    auto app = std::make_unique<MyApp>(logic);
    app->setMinimumSize(minimumWindowSize(app->font()));
    app->push(new HomePage(*app));
    app->show();
    new ReleaseSendsAfterFirstFrame(app.get(), logic);
    return app;
}
