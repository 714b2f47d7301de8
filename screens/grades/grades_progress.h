// The notice of a save or print that takes a while: once it has run for half a second, a notice
// tells how far it has gone and offers «Отменить»; the notice goes when the work ends.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

class MyApp;
class QWidget;

class ProgressNotice : public QObject
{
public:
    // `text` tells how far the work has gone, asked again a few times a second; `cancel` stops
    // it. The notice shows after `delayMs`.
    ProgressNotice(MyApp &app, std::function<QString()> text, std::function<void()> cancel,
                   QObject *parent = nullptr);
    // Closes the notice: the work has ended.
    ~ProgressNotice() override;

    // The notice shown; null before it shows, or once the teacher has closed it.
    QWidget *notice() const { return notice_; }

    static inline int delayMs = 500;

private:
    void tick();

    MyApp &app_;
    std::function<QString()> text_;
    std::function<void()> cancel_;
    QPointer<QWidget> notice_;
    QTimer timer_;
    bool shown_ = false;
};
