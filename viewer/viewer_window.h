// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer's window: the plot of the open waveform files, and beside it
// the current file's figures, the output range and clock they are taken
// at, the cursor read-out and the latest message.
#pragma once

#include <QMainWindow>
#include <memory>
#include <vector>

#include "waveform.h"

class FileWatch;
class MeasurePanel;
class PlotView;
class SpectrumView;
class ViewerSettings;
class QComboBox;
class QDoubleSpinBox;
class QCheckBox;
class QLabel;
class QListWidget;
class QMenu;

class ViewerWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit ViewerWindow(QWidget *parent = nullptr);
    ~ViewerWindow() override;

    // Opens each file and adds it to the plot, a trace a channel for a file
    // of several, the last one opened becoming the current one (its first
    // channel); a file that cannot be read is named in the message
    // and leaves what is shown as it was. False if any failed; problem, if
    // given, is then why the first of them failed.
    // A file already open is read again and made the current one, rather
    // than shown twice. Each file is watched, and read again when it
    // changes on disk.
    bool OpenFiles(const QStringList &paths, Outcome *problem = nullptr);
    // The format that OpenFiles reads files in; Auto (the default) goes by each file's name and start.
    void SetFormat(WaveFormat format) { m_format = format; }
    // Reads every open file again, keeping the view; one that can no longer
    // be read stays as it was last read.
    void ReloadAll();
    // Takes up the folder, range, clock and recent files kept from the last
    // run, and keeps them from now on (viewer_settings.h). Without it the
    // window stores nothing.
    void KeepSettings();
    QStringList RecentFiles() const { return m_recent; }
    // Where File > Open starts: the folder of the latest file opened.
    QString Folder() const { return m_folder; }
    void SetRangeIndex(int index);
    void SetClockUs(double clockUs);
    void SetTimeAxis(bool time);
    bool ExportPlot(const QString &path);

    PlotView *Plot() const { return m_plot; }
    SpectrumView *Spectrum() const { return m_spectrum; }
    MeasurePanel *Measures() const { return m_measures; }
    const Waveform *Current() const { return m_current >= 0 ? m_waveforms[m_current].get() : nullptr; }
    // The traces shown, a file's channels one after the other.
    int FileCount() const { return int(m_waveforms.size()); }
    const Waveform *WaveformAt(int index) const { return m_waveforms[index].get(); }
    QString Message() const;
    // The labels of the cursor read-out, of what the side panel says of the
    // current file's lines that are not plain numbers, and of each figure
    // are named for tests (QObject::findChild): cursor, notes, and name,
    // samples, min, max, mean, duration, outside, infinite (the measure
    // panel's as measure_panel.h says).

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void ChooseFiles();
    int IndexOfFile(const QString &path) const;
    // How many traces from index first on are of the same file.
    int TracesAt(int first) const;
    // Puts a file's traces at index at, in place of those of the same file there.
    void PutTraces(int at, std::vector<std::unique_ptr<Waveform>> traces);
    void ReloadFile(const QString &path);
    bool ReadAgain(int index, QString &error);
    void NoteOpened(const QString &path);
    void ShowRecentFiles();
    void ShowAbout();
    QStringList NotesOf(const Waveform &w) const;
    // The message for a file just read, and in the status bar its notes.
    void ShowRead(const QString &text, const Waveform &w);
    void ChooseExport();
    void CloseCurrent();
    void SelectFile(int index);
    void ShowPlot();
    void ShowFigures();
    void ShowMessage(const QString &text, bool error);

    std::vector<std::unique_ptr<Waveform>> m_waveforms;
    int m_current = -1;
    PlotView *m_plot;
    QListWidget *m_files;
    QComboBox *m_range;
    QDoubleSpinBox *m_clock;
    QComboBox *m_axis;
    QCheckBox *m_quantised;
    QLabel *m_message;
    QLabel *m_cursor;
    MeasurePanel *m_measures;
    SpectrumView *m_spectrum;
    QLabel *m_notes;
    std::vector<std::pair<QString, QLabel *>> m_figures;
    FileWatch *m_watch;
    QMenu *m_recentMenu;
    std::unique_ptr<ViewerSettings> m_settings;  // null: nothing is stored
    QStringList m_recent;                        // the latest first
    QString m_folder;
    WaveFormat m_format = WaveFormat::Auto;
    bool m_applying = false;  // a range or clock set by the program, which is not the user's choice to keep
};
