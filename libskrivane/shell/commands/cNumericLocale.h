// Numbers formatted or parsed in this thread use "." while the object
// lives; other threads keep the process's locale (a process-wide switch
// would change the numbers they format meanwhile).
#pragma once

#include <clocale>
#include <locale.h>

class cNumericLocale {
  public:
    cNumericLocale() : c(newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0))) {
        if (c) previous = uselocale(c);
    }
    ~cNumericLocale() {
        if (!c) return;
        uselocale(previous);
        freelocale(c);
    }
    cNumericLocale(const cNumericLocale &) = delete;
    cNumericLocale &operator=(const cNumericLocale &) = delete;

  private:
    locale_t c;
    locale_t previous = static_cast<locale_t>(0);
};
