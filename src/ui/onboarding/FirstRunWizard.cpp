/*
 * Runs first-run setup as a sheet that shows one page at a time in a scroll area, between a step
 * progress bar and a footer with Skip Setup, Back, a page counter and Next or START SORTING. It
 * keeps the chosen sources, the destination with its refusal and note, the copy-or-move choice and
 * whether an ExifTool command was found. Each change goes through rebuildPage(), which replaces
 * the page with one built from that state for the current step. Choices the user makes raise
 * signals, while the set methods called from outside update state silently. Skip Setup, START
 * SORTING and Esc emit completed() for the window to close it.
 */
#include "FirstRunWizard.h"

#include "Color.h"
#include "DesktopNotice.h"
#include "DesktopSeams.h"
#include "ExifTool.h"
#include "FileWorkPool.h"
#include "FlatButton.h"
#include "OnboardingLinks.h"
#include "RoundedBox.h"
#include "Theme.h"
#include "WizardComponents.h"
#include "WizardPages.h"
#include "WizardProgressBar.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QApplication>
#include <QAbstractButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Normalises a folder path so that different spellings of one folder compare equal; for example,
// "/Photos/" and "/Photos/x/.." both become "/Photos". An empty path is returned as it is rather
// than cleaned.
QString cleanFolder(const QString &path)
{
    return path.isEmpty() ? path : QDir::cleanPath(path);
}

} // namespace

// An empty initial path becomes an empty list, not a list holding one empty string.
FirstRunWizard::FirstRunWizard(const QString &initialSourcePath, const QString &destPath, QWidget *parent)
    : FirstRunWizard(initialSourcePath.isEmpty() ? QStringList() : QStringList{initialSourcePath}, destPath, parent)
{
}

FirstRunWizard::FirstRunWizard(const QStringList &sources, const QString &destPath, QWidget *parent)
    : Sheet(parent)
    , m_destPath(destPath)
    , m_exifToolFound(exifToolCommand().has_value())
    , m_progress(new WizardProgressBar(totalSteps, this))
    , m_scroll(new QScrollArea(this))
{
    setWindowTitle(tr("Welcome to Brindell"));
    setMinimumSize(620, 520);
    resize(620, 600);

    // Cleans and de-duplicates while keeping first-seen order, e.g. {"/a/", "/a", "/b"} gives
    // {"/a", "/b"}; m_sourcePath then becomes the first entry, or empty.
    for (const QString &source : sources) {
        const QString path = cleanFolder(source);
        if (!path.isEmpty() && !m_sources.contains(path))
            m_sources.append(path);
    }
    m_sourcePath = m_sources.isEmpty() ? QString() : m_sources.first();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_progress);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setAccessibleName(tr("Wizard page"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(m_scroll, 1);
    // The footer must exist before showStep(0), because building the page ends in refreshFooter(),
    // which sets the footer's buttons and counter.
    layout->addWidget(buildFooter());
    showStep(0);
}

qreal FirstRunWizard::progressFillWidth() const
{
    return m_progress->fillWidth();
}

QWidget *FirstRunWizard::buildFooter()
{
    auto *footer = new RoundedBox(Color(QStringLiteral("111111")));
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(20, 20, 20, 20);

    FlatButton *skip = Wizard::textButton(QStringLiteral("Skip Setup"), Theme::mono(11), QStringLiteral("555550"), 0, 4);
    // Skip Setup and START SORTING below both emit completed(), so the receiver cannot tell them
    // apart.
    connect(skip, &FlatButton::clicked, this, &FirstRunWizard::completed);
    row->addWidget(skip);

    m_back = Wizard::textButton(QStringLiteral("← Back"), Theme::mono(11), QStringLiteral("707068"), 4, 4);
    connect(m_back, &FlatButton::clicked, this, &FirstRunWizard::goBack);
    row->addSpacing(8);
    row->addWidget(m_back);
    row->addStretch(1);

    m_counter = Wizard::label(QString(), Theme::mono(10), Color(QStringLiteral("555550")));
    m_counter->setObjectName(QStringLiteral("pageCounter"));
    row->addWidget(m_counter);
    row->addStretch(1);

    // Next and START SORTING share the footer's right end; refreshFooter() shows exactly one of
    // them.
    m_advance = Wizard::accentButton(QStringLiteral("Next →"), 13, 20, 9);
    connect(m_advance, &FlatButton::clicked, this, &FirstRunWizard::advance);
    row->addWidget(m_advance);
    m_finish = Wizard::accentButton(QStringLiteral("START SORTING"), 13, 20, 9);
    connect(m_finish, &FlatButton::clicked, this, &FirstRunWizard::completed);
    row->addWidget(m_finish);
    return footer;
}

void FirstRunWizard::showStep(int step)
{
    // Clamping makes any request land on a real step, e.g. -1 gives 0 and totalSteps gives the
    // last step; every step change also scrolls the new page back to its top.
    m_step = std::clamp(step, 0, totalSteps - 1);
    m_progress->setStep(m_step);
    rebuildPage();
    m_scroll->verticalScrollBar()->setValue(0);
}

void FirstRunWizard::rebuildPage()
{
    // The control that has focus may be on the page about to go (the folder
    // button that opened a dialog) or a footer button about to hide (Next on
    // the way to the last page); focus then moves to a named control below
    // rather than to the bare scroll area.
    QWidget *focused = QApplication::focusWidget();
    // Focus is read before the old page is removed. Only a focused button's text is kept, not the
    // widget, because the new page holds new buttons and only text can match one of them.
    const bool focusOnPage = focused && (focused == m_scroll || m_scroll->isAncestorOf(focused));
    const bool focusInFooter = focused && (focused == m_advance || focused == m_back);
    const auto *focusedButton = qobject_cast<QAbstractButton *>(focused);
    const QString focusedText = focusOnPage && focusedButton ? focusedButton->text() : QString();

    QWidget *page = nullptr;
    switch (m_step) {
    case 0:
        page = WizardPages::welcomePage();
        break;
    case 1:
        page = WizardPages::sourcesPage(m_sources, {[this] { pickSources(); },
                                                    [this](const QString &path) { removeSource(path); },
                                                    [this] { clearSources(); }});
        break;
    case 2:
        page = WizardPages::destinationPage(m_destPath, {[this] { pickDestination(); }, [this] { clearDestination(); }},
                                            m_destProblem, m_destNote);
        break;
    case 3:
        page = WizardPages::copyOrMovePage(m_move, [this](bool move) { chooseMode(move); });
        break;
    default:
        page = WizardPages::readyPage(m_exifToolFound, [this](QWidget *button) { openExifToolSite(button); });
        break;
    }
    // The page is sized to itself, not to the largest page. The old page goes
    // later: the button that asked for the change may be one of its children.
    if (QWidget *old = m_scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    m_scroll->setWidget(page);
    refreshFooter();
    // Focus moves only if it was on the page, or on Back or Next and that button is now hidden;
    // focus on a footer button that stays visible, or anywhere else, is left alone. The old page
    // is only scheduled for deletion, so focused still points to a live widget here.
    if (focusOnPage || (focusInFooter && !focused->isVisible()))
        placeFocus(focusedText);
}

void FirstRunWizard::placeFocus(const QString &buttonText)
{
    // The same button on the new page (the folder button after its dialog),
    // else the footer's way forward.
    if (QWidget *page = m_scroll->widget(); page && !buttonText.isEmpty()) {
        // A match needs the same text and a button that can really take keyboard focus: visible
        // within the wizard, enabled and accepting tab focus, so a hidden or disabled twin is
        // passed over.
        for (QAbstractButton *button : page->findChildren<QAbstractButton *>()) {
            if (button->text() == buttonText && button->isVisibleTo(this) && button->isEnabled()
                && (button->focusPolicy() & Qt::TabFocus)) {
                button->setFocus(Qt::OtherFocusReason);
                return;
            }
        }
    }
    // The fallback is the footer's forward button: START SORTING on the last step, otherwise Next.
    QWidget *forward = m_step >= totalSteps - 1 ? static_cast<QWidget *>(m_finish) : m_advance;
    forward->setFocus(Qt::OtherFocusReason);
}

void FirstRunWizard::refreshFooter()
{
    m_back->setVisible(m_step >= 1);
    // The counter counts from one, so step 1 reads "2 of" the total; the accessible name spells
    // the same thing as "Page 2 of …".
    m_counter->setText(QStringLiteral("%1 of %2").arg(m_step + 1).arg(totalSteps));
    m_counter->setAccessibleName(tr("Page %1 of %2").arg(m_step + 1).arg(totalSteps));
    const bool last = m_step >= totalSteps - 1;
    m_advance->setVisible(!last);
    m_finish->setVisible(last);
    // Next reads "Skip →" on the sources page with no source and on the destination page with no
    // destination, though it still just advances. updateGeometry() lets the layout resize the
    // button for its new text.
    const bool nothingChosen =
        (m_step == 1 && m_sourcePath.isEmpty()) || (m_step == 2 && m_destPath.isEmpty());
    m_advance->setText(nothingChosen ? QStringLiteral("Skip →") : QStringLiteral("Next →"));
    m_advance->updateGeometry();
}

void FirstRunWizard::goBack()
{
    // These guards stop Back on the first page and Next on the last from calling showStep at all,
    // even though showStep would clamp the step anyway.
    if (m_step >= 1)
        showStep(m_step - 1);
}

void FirstRunWizard::advance()
{
    if (m_step < totalSteps - 1)
        showStep(m_step + 1);
}

void FirstRunWizard::reject()
{
    // Esc leaves the wizard as "Skip Setup" does; the window closes it.
    emit completed();
}

void FirstRunWizard::comeBackToFront()
{
    // As a chooser closes, the window manager may activate the main window
    // and lay it over the wizard that is modal to it: the wizard asks for
    // the front and the keyboard again, every time.
    if (!isVisible())
        return;
    raise();
    activateWindow();
    // Also at once in this process, not only once the window manager
    // answers: keys and focus belong to the wizard from here on.
    QApplication::setActiveWindow(this);
}

void FirstRunWizard::pickSources()
{
    DesktopSeams::FolderRequest request;
    request.prompt = QStringLiteral("Select");
    request.multiple = true;
    const QStringList chosen = DesktopSeams::chooseFolders(this, request);
    comeBackToFront();
    // A cancelled chooser returns an empty list and changes nothing, but the wizard has already
    // been brought back to the front.
    if (chosen.isEmpty())
        return;
    QStringList added;
    for (const QString &raw : chosen) {
        const QString path = cleanFolder(raw);
        if (path.isEmpty() || m_sources.contains(path))
            continue;
        m_sources.append(path);
        added.append(path);
    }
    // The page is rebuilt even when every chosen folder was already listed. sourcePicked() fires
    // once per newly added path, after the page shows it, and never for duplicates.
    m_sourcePath = m_sources.isEmpty() ? QString() : m_sources.first();
    rebuildPage();
    for (const QString &path : added)
        emit sourcePicked(path);
}

void FirstRunWizard::setSources(const QStringList &sources)
{
    QStringList list;
    for (const QString &source : sources) {
        const QString path = cleanFolder(source);
        if (!path.isEmpty() && !list.contains(path))
            list.append(path);
    }
    // No rebuild happens when the cleaned list equals the current one, so an outside sync with the
    // same folders leaves the page and its focus alone; no signal is emitted in either case.
    if (list == m_sources)
        return;
    m_sources = list;
    m_sourcePath = m_sources.isEmpty() ? QString() : m_sources.first();
    rebuildPage();
}

void FirstRunWizard::removeSource(const QString &path)
{
    // path must exactly match a stored entry in its cleaned form; a path not in the list changes
    // nothing and emits nothing.
    if (m_sources.removeAll(path) == 0)
        return;
    m_sourcePath = m_sources.isEmpty() ? QString() : m_sources.first();
    rebuildPage();
    emit sourceRemoved(path);
}

void FirstRunWizard::clearSources()
{
    m_sources.clear();
    m_sourcePath.clear();
    rebuildPage();
    // sourcesCleared() is emitted even when the list was already empty.
    emit sourcesCleared();
}

void FirstRunWizard::setMoveOriginals(bool move)
{
    if (m_move == move)
        return;
    m_move = move;
    // Only step 3 shows this choice, so only there is the page rebuilt; other steps read m_move
    // when their page is next built.
    if (m_step == 3)
        rebuildPage();
}

void FirstRunWizard::chooseMode(bool move)
{
    setMoveOriginals(move);
    // modeChosen() fires on every click, even when the mode did not change, while
    // setMoveOriginals() on its own stays silent.
    emit modeChosen(move);
}

void FirstRunWizard::setExifToolFound(bool found)
{
    if (m_exifToolFound == found)
        return;
    m_exifToolFound = found;
    if (m_step == totalSteps - 1)
        rebuildPage();
}

QString FirstRunWizard::destinationRefusal(const QString &dest, const QStringList &sources)
{
    const QString chosen = cleanFolder(dest);
    if (chosen.isEmpty())
        return QString();
    // The trailing slash stops prefix matches on sibling names: with destination "/Photos", source
    // "/Photos/2020" is refused as lying inside it, but "/PhotosOld" is not. A cleaned root "/"
    // already ends in a slash, so the slash is not doubled.
    const QString below = chosen.endsWith(QLatin1Char('/')) ? chosen : chosen + QLatin1Char('/');
    for (const QString &source : sources) {
        const QString folder = cleanFolder(source);
        if (folder == chosen)
            return QStringLiteral("%1 is a source folder. The library needs a folder of its own: pick another "
                                  "one, or type the name of a new one.")
                .arg(chosen);
        if (folder.startsWith(below))
            return QStringLiteral("%1 holds the source folder %2: the library would grow among your originals. "
                                  "Pick a separate folder, or type the name of a new one.")
                .arg(chosen, folder);
    }
    return QString();
}

QString FirstRunWizard::destinationNote(DestinationPresence presence)
{
    switch (presence) {
    case DestinationPresence::stands:
        // A destination that stands needs no note, so this case falls through to the empty string.
        break;
    case DestinationPresence::canBeMade:
        return QStringLiteral("Not there yet: the first dry run or sort makes this folder for the new library.");
    case DestinationPresence::gone:
        return QStringLiteral("This folder is gone (a drive not connected?): nothing is sorted into it until its "
                              "drive is back.");
    case DestinationPresence::missing:
        return QStringLiteral("This folder is not there, and no run makes it here: the folder above it is empty or "
                              "is where drives are mounted. Connect its drive, or choose again.");
    }
    return QString();
}

void FirstRunWizard::pickDestination()
{
    DesktopSeams::FolderRequest request;
    request.prompt = QStringLiteral("Select");
    request.startFolder = m_destPath;
    request.allowNew = true; // a new library's folder, by its typed name
    const QString chosen = cleanFolder(DesktopSeams::chooseFolder(this, request));
    comeBackToFront();
    if (chosen.isEmpty())
        return;
    // Refused, not taken without a word: the destination stays as it was.
    m_destProblem = destinationRefusal(chosen, m_sources);
    // An accepted folder gets an empty refusal here, which clears any earlier problem; a refused
    // one emits nothing and starts no lookup.
    if (!m_destProblem.isEmpty()) {
        rebuildPage();
        return;
    }
    m_destPath = chosen;
    // The old folder's note is cleared at once; the new folder's note arrives later from
    // lookAtDestination().
    m_destNote.clear();
    rebuildPage();
    emit destinationChosen(chosen);
    lookAtDestination(chosen);
}

void FirstRunWizard::lookAtDestination(const QString &path)
{
    // destinationPresence() runs on the shared file work pool, off the UI thread. Its result is
    // posted as a queued call on the application object, so it runs on the main thread even if the
    // wizard has been destroyed in the meantime, which the QPointer then reports as null.
    QPointer<FirstRunWizard> receiver(this);
    (void)QtConcurrent::run(&fileWorkPool(), [receiver, path] {
        const DestinationPresence presence = destinationPresence(path);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [receiver, path, presence] {
                if (!receiver || receiver->m_destPath != path)
                    return; // closed, or another folder chosen since
                const QString note = destinationNote(presence);
                // An unchanged note skips the rebuild, so the page and its focus stay as they are.
                if (note == receiver->m_destNote)
                    return;
                receiver->m_destNote = note;
                receiver->rebuildPage();
            },
            Qt::QueuedConnection);
    });
}

void FirstRunWizard::clearDestination()
{
    m_destPath.clear();
    m_destProblem.clear();
    m_destNote.clear();
    rebuildPage();
    emit destinationCleared();
}

void FirstRunWizard::openExifToolSite(QWidget *button)
{
    // Parsed in StrictMode, so a malformed link gives an invalid URL and nothing is opened. The
    // message passed along names only the URL's host, and its parent is the button that asked, or
    // the wizard when no button is given.
    const QUrl url(OnboardingLinks::exifToolSite, QUrl::StrictMode);
    if (url.isValid())
        DesktopNotice::openUrl(button ? button : this, url,
                               QStringLiteral("No web browser could open %1.").arg(url.host()));
}
