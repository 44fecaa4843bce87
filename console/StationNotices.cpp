#include "console/StationNotices.h"

#include "console/StationCounts.h"
#include "lang/Translate.h"

namespace korv::console {

using lang::fill;
using lang::tr;

std::string recordFailedNotice(const std::string& slot, const records::RecordFailure& failure)
{
    return fill(tr("%1: the record could not be written (%2); this slot takes no more devices until the station is "
                   "started again"),
                {slot, recordFailureText(failure)});
}

std::string shareNotice(records::ShareState state, const std::string& shared, const std::string& recordsFolder,
                        const records::RecordFailure& failure)
{
    if (state == records::ShareState::Copied)
        return fill(tr("the shared folder %1 is back: every record is copied there"), {shared});
    return fill(tr("the shared folder %1 cannot be written (%2): the records are kept in %3 and copied there when it "
                   "is back"),
                {shared, recordFailureText(failure), recordsFolder});
}

std::string standInIdNotice(const jobs::StandInStationId& standIn)
{
    return fill(tr("the station file %1 has no station_id and cannot be given one (%2): its records carry the id %3, "
                   "made from this computer's name and the file's path; to keep it wherever the file goes, add the "
                   "line \"station_id = %3\" to the file"),
                {standIn.stationFile, lang::systemErrorText(standIn.error), standIn.id});
}

std::string noSlotWorksNotice()
{
    return tr("no slot can take devices: their records cannot be written");
}

JobWords stoppedSlotWords()
{
    return {tr("The record could not be written"),
            tr("This slot takes no more devices until the station is started again"),
            {}};
}

}  // namespace korv::console
