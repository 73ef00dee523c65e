#pragma once
// Qt's own texts in German: the buttons of message boxes and the file and folder requesters
// would otherwise speak English inside a German program.

class QCoreApplication;

namespace dumfr {

// Loads Qt's German translations from where Qt keeps its translations into the application.
// False when they are not installed; the standard dialogs then stay in English.
bool LoadGermanTranslations(QCoreApplication& application);

}  // namespace dumfr
