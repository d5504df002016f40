// The auto-arrange parameter dialog, which sits above the model: true on OK,
// having stored the values in autoArrangeSettings(). The dialogs install it
// at start-up; without one the stored values are used as they stand.
#pragma once

#include <functional>

class entityGroup;

using autoArrangeQuestion = std::function<bool(entityGroup *group)>;
autoArrangeQuestion &autoArrangeDialog();
