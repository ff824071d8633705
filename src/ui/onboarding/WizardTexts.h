#pragma once
// The fixed texts of the first-run wizard's cards, one list per card, in the
// order they are shown. Each says what the sorting engine really does with
// the options in force.

#include <QStringList>

namespace WizardTexts {

QStringList safetyLines();     // welcome page, "Your photos are safe"
QStringList newFeatureLines(); // welcome page, "New in" the running release
QStringList copyModeLines();   // copy-or-move page, COPY card
QStringList moveModeLines();   // copy-or-move page, MOVE card
QStringList dryRunTipLines();  // ready page, first card
QStringList batchTipLines();   // ready page, second card
QStringList reviewTipLines();  // ready page, third card
QStringList exifToolLines();   // ready page, ExifTool card
QStringList powerToolLines();  // ready page, fifth card

} // namespace WizardTexts
