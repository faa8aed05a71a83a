#pragma once

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QFrame>
#include <QString>

// A one-line label with a border whose text may change far more often than the display can
// show. The text is always current; painting it is held to about 60 times a second.
// Screen readers see it as a plain label whose name is the text.
class StatusLine : public QFrame
{
    Q_OBJECT
  public:
    explicit StatusLine(QWidget *parent = nullptr);

    void setText(const QString &text);
    const QString &text() const { return m_text; }

  protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

  private:
    void repaintNow();

    QString m_text;
    QString m_shown;
    QBasicTimer m_timer;
    QElapsedTimer m_sinceRepaint;
};
