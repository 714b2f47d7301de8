// The body of the grades screen: the bar that finds and orders, the statistics panel, and the
// list of grade cards. Until the teacher asks for something else the list shows every record in
// the server's order, as it arrived.
//
// Finding and ordering run on a GradesIndex, which is built on a worker thread once the records
// are in: the records show at once, and the index follows a moment later. A new reply (a reload)
// keeps the search, the filters, the order and the place in the list.
#pragma once

#include "screens/grades/grades_index.h"

#include <QWidget>
#include <atomic>
#include <memory>

class GradesBar;
class LoadingList;
class MyApp;
class StatisticsView;

class GradesWorkbench : public QWidget
{
    Q_OBJECT
public:
    GradesWorkbench(MyApp &app, QWidget *parent);
    ~GradesWorkbench() override;

    // Made when the first records arrive (there is nothing to find before); null until then.
    GradesBar *bar() const { return bar_; }
    // Made when first shown; null until then.
    StatisticsView *statisticsPanel() const { return statistics_; }
    LoadingList *view() const { return view_; }

    // The records of a reply: the first, or those of a reload.
    void setRecords(RecordArray records);
    // Whether the latest records are ready to be found and ordered.
    bool isReady() const { return index_ != nullptr; }
    // What the list shows, in its order.
    const ShownGrades &shown() const { return shown_; }

    // Shows or hides the statistics.
    void showStatistics(bool show);
    // The query of the bar: the default one until the bar is made.
    GradesQuery query() const;
    // Puts the focus in the search field, its text selected.
    void focusSearch();
    // Asks for a file name, in the Documents folder (or the home folder) the first time and then
    // where the last file went, and saves what is shown there, as the name's extension says.
    void exportShown();
    // Asks for a printer (or a PDF file) and prints what is shown, a few pages at a time.
    void printShown();
    // Saves what is shown to `fileName`: CSV and XLSX on a worker thread, PDF a few pages at a
    // time on the window's, so that the window answers all the while. Past half a second a
    // notice tells how far it has gone and offers «Отменить», which leaves no file. A notice
    // says how it went, and saved() follows.
    void saveShown(const QString &fileName);
    // The lines that head a print: how many records are shown, and which.
    QStringList heading() const;

signals:
    void ready();
    void shownChanged();
    void saved(const QString &fileName, bool ok);

private:
    void queryChanged();
    void indexBuilt(std::shared_ptr<const GradesIndex> index, quint64 generation);
    // Shows the rows of the query for the latest records; keeps the list's place or starts it
    // at the top.
    void apply(bool keepPlace);
    void present(bool keepPlace);
    void updateStatistics();

    MyApp &app_;
    // Where the bar and the statistics go once they are made. Made first, so that Tab reaches
    // what they hold before the list, in the order of the screen.
    QWidget *barSlot_;
    QWidget *statisticsSlot_;
    GradesBar *bar_ = nullptr;
    StatisticsView *statistics_ = nullptr;
    LoadingList *view_;

    RecordArray records_;                       // the latest
    std::shared_ptr<const GradesIndex> index_;  // theirs, once built
    std::shared_ptr<std::atomic<bool>> cancel_; // of the build under way
    quint64 generation_ = 0;
    bool queryPending_ = false; // changed while the index was being built

    ShownGrades shown_;
    std::shared_ptr<const GradesIndex> shownIndex_; // of shown_.records, if built
    QString folder_;                                // where the last file was saved
};
