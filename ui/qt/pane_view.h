// The output pane inside the main window: paints the pane's buffer, newest line at the bottom, and
// redraws only the bottom strip after an overwrite. The buffer belongs to ui/pane; this only reads it.
#pragma once
#include <QStringList>
#include <QWidget>

class PaneView : public QWidget {
public:
    explicit PaneView(QWidget* parent);

    // Height of one line: the height of "A" in the pane's font.
    int LineHeight() const;
    // The lines painting draws now, top to bottom: at most 47, as many as fit.
    QStringList DrawnLines() const;

    // A line was completed (repaint all) or the bottom line changed (repaint its strip).
    void LinesAdded();
    void LastLineChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};
