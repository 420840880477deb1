// Whether this process is a worker of TTableWorkers (direct_load.h): its console lines go to the
// process that started it, which shows what is common to every table.
#pragma once

namespace velmora {

bool InWorkerProcess();

}  // namespace velmora
