// KOV::IDynamicUpdate: a native object that sets its visible texts again after the translator
// switched the language (it registers with KOV::CorTranslator under its object name).
#pragma once

namespace KOV {

class IDynamicUpdate {
 public:
  virtual ~IDynamicUpdate() = default;
  // Sets every text of the object again through CorTranslator::Str.
  virtual void UpdateTranslation() = 0;
};

}  // namespace KOV
