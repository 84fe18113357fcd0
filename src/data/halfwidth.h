#pragma once
// A Chinese input method types digits, letters and signs in their full-width forms
// ("１３８", "Ａ－１２"); numbers, telephones and codes read them as the half-width characters.

#include <QString>

namespace wd {

// The text under Unicode NFKC: full-width forms become their half-width characters.
inline QString halfWidth(const QString& text) { return text.normalized(QString::NormalizationForm_KC); }

}  // namespace wd
