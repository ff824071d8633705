#pragma once
// Keeps a plan window from being restored at launch: once launching has
// finished, every window titled exactly "File Plan Preview" is closed. Coming
// back to the front closes nothing: a plan window the user opened keeps its
// search, its filters and its open inspector while the user works in another
// application. Main thread only.

#include <QObject>

class AppDelegate : public QObject
{
    Q_OBJECT
public:
    explicit AppDelegate(QObject *parent = nullptr);

    void applicationDidFinishLaunching();
    // Closes, in list order, every top-level window whose title equals
    // "File Plan Preview" (whole text, case-sensitive). Returns how many.
    static int closeFilePlanWindows();
};
