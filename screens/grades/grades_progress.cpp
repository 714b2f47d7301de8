#include "screens/grades/grades_progress.h"

#include "kit/my_app.h"

ProgressNotice::ProgressNotice(MyApp &app, std::function<QString()> text,
                               std::function<void()> cancel, QObject *parent)
    : QObject(parent), app_(app), text_(std::move(text)), cancel_(std::move(cancel))
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &ProgressNotice::tick);
    timer_.start(delayMs);
}

ProgressNotice::~ProgressNotice()
{
    if (notice_)
        app_.closeNotice(notice_);
}

void ProgressNotice::tick()
{
    if (!shown_) {
        shown_ = true;
        // Kept until the work ends or the teacher closes it; «Отменить» closes it too.
        notice_ = app_.showNotice(text_(), QStringLiteral("Отменить"), cancel_, 0);
        timer_.setSingleShot(false);
        timer_.start(200);
        return;
    }
    if (notice_)
        app_.setNoticeText(notice_, text_());
    else
        timer_.stop(); // closed: the work goes on unseen, and says when it ends
}
