#include "files/settings.h"

namespace vokra {

Command selectedCommand = Command::Optimize;
Options pageOptions;

}  // namespace vokra
