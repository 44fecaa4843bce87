#include "line/LineCommands.h"

#include "host/Host.h"

namespace korv::line {

LineCommands lineCommands()
{
    return shCommands(host::environmentVariable("HOME"));
}

}  // namespace korv::line
