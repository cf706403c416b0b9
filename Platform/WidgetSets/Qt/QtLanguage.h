// Qt's own words (the open box, the edits' menu, standard buttons) in the tool's language.
#pragma once

class QCoreApplication;

namespace QtLanguage {
// Installs Qt's Bulgarian translations into `app` and makes Bulgarian the default locale. False
// when the translations are not installed: the words then stay as Qt has them.
bool Install(QCoreApplication& app);
}  // namespace QtLanguage
