// The repair's table, one entry a kind: each entry the mends the repair
// makes for it, or that it leaves the message out.
#include "repair/repair_table.h"

using namespace mends;

// clang-format off
constexpr RepairEntry kRepairs[] = {
    // The header and the end, mended in the new packet's own.
    {FindingKind::WrongPacketType, RepairAction::Mend, AS_READ},
    {FindingKind::CapabilityCopyZeroFromPoint, RepairAction::Mend, AS_READ},
    {FindingKind::CapabilityMismatch, RepairAction::Mend, AS_READ},
    {FindingKind::CapabilityMismatchFromNode, RepairAction::Mend, AS_READ},
    {FindingKind::TypeTwoTwoPointLostToCrashmail, RepairAction::Mend, AS_READ},
    {FindingKind::TypeTwoTwoCapabilityMisread, RepairAction::Mend, AS_READ},
    {FindingKind::TypeTwoTwoPointLostToHpt, RepairAction::Mend, AS_READ},
    {FindingKind::TypeTwoTwoDomainReadAsZone, RepairAction::Mend, AS_READ},
    {FindingKind::TypeTwoTwoDomainReadAsPoint, RepairAction::Mend, AS_READ},
    {FindingKind::TypeTwoTwoDomainReadAsDestinationPoint, RepairAction::Mend, AS_READ},
    {FindingKind::NetmailInMisreadZone, RepairAction::Mend, AS_READ},
    {FindingKind::DestinationFakeNet, RepairAction::Mend, AS_READ},
    {FindingKind::OriginZonesDisagree, RepairAction::Mend, AS_READ},
    {FindingKind::OriginZoneCrashmailMisreads, RepairAction::Mend, AS_READ},
    {FindingKind::DestinationZonesDisagree, RepairAction::Mend, AS_READ},
    {FindingKind::MissingEnd, RepairAction::Mend, AS_READ},
    {FindingKind::BytesAfterEnd, RepairAction::Mend, AS_READ},
    {FindingKind::MessageAfterEnd, RepairAction::Mend, AS_READ},
    // A message's fields and text.
    {FindingKind::DateWithoutZero, RepairAction::Mend, AS_READ},
    {FindingKind::ShortDateEmptiesText, RepairAction::Mend, AS_READ},
    {FindingKind::ShortDateEmptiesTextAndEndsPacket, RepairAction::Mend, AS_READ},
    {FindingKind::ShortDateShiftsFields, RepairAction::Mend, AS_READ},
    {FindingKind::FieldTooLong, RepairAction::Mend, AS_READ},
    {FindingKind::SubjectTooLongAfterShortDate, RepairAction::Mend, AS_READ},
    {FindingKind::ZeroInsideText, RepairAction::Mend, AS_READ},
    {FindingKind::ZeroAfterLastLine, RepairAction::Mend, AS_READ},
    {FindingKind::TextWithoutZero, RepairAction::Mend, AS_READ},
    {FindingKind::LowerCaseAreaKeyword, RepairAction::Mend, AREA_LINE},
    {FindingKind::BlankBeforeArea, RepairAction::Mend, AREA_LINE},
    {FindingKind::AreaTagWithTrailingBlank, RepairAction::Mend, AREA_LINE},
    {FindingKind::AreaTagWithBlankInside, RepairAction::Mend, AREA_LINE},  // when the blanks are around it
    {FindingKind::AreaRunsIntoControl, RepairAction::Mend, AREA_LINE},
    {FindingKind::AreaTagWithControlByte, RepairAction::Mend, AREA_LINE},
    {FindingKind::AreaTagWithDel, RepairAction::Mend, AREA_LINE},
    {FindingKind::DuplicateForCrashmail, RepairAction::Mend, MSGID_ONCE},
    {FindingKind::TwoMsgids, RepairAction::Mend, MSGID_ONCE},
    {FindingKind::AreaLineEndsWithLineFeed, RepairAction::Mend, AREA_LINE},
    {FindingKind::OnlyAreaLine, RepairAction::Mend, AREA_LINE},
    {FindingKind::LineFeedsThroughout, RepairAction::Mend, LINE_FEED_ENDS},
    {FindingKind::IntlWithExtraBlanks, RepairAction::Mend, INTL_BLANKS},
    // What a tosser stores changed.
    {FindingKind::LastLineWithoutCr, RepairAction::Mend, LAST_LINE},
    {FindingKind::CrLfLineEnds, RepairAction::Mend, LINE_FEEDS_OUT},
    {FindingKind::ControlRunsIntoAnother, RepairAction::Mend, CONTROL_LINES},
    {FindingKind::EmptyLineAmongControlLines, RepairAction::Mend, AS_READ},  // always taken out
    {FindingKind::FlagsInEchomail, RepairAction::Mend, FLAGS_OUT},
    {FindingKind::FlagsInNetmail, RepairAction::Mend, FLAGS_OUT},
    {FindingKind::LongSeenByOrPath, RepairAction::Mend, NODE_LINES},
    {FindingKind::IntlWithOneAddress, RepairAction::Mend, LONE_INTL},
    {FindingKind::NetmailWithoutIntl, RepairAction::Mend, LONE_INTL},
    // What cannot be told.
    {FindingKind::ShortPacket, RepairAction::LeaveOut, AS_READ},
    {FindingKind::CutInMessageHeader, RepairAction::LeaveOut, AS_READ},
    {FindingKind::CutInFields, RepairAction::LeaveOut, AS_READ},
    {FindingKind::DateRunningIntoFields, RepairAction::LeaveOut, AS_READ},
    {FindingKind::WrongMessageType, RepairAction::LeaveOut, AS_READ},
    {FindingKind::TextCutByEnd, RepairAction::LeaveOut, AS_READ},
    {FindingKind::TextCutInAreaLine, RepairAction::LeaveOut, AS_READ},
    {FindingKind::EmptyText, RepairAction::LeaveOut, AS_READ},
    {FindingKind::EmptyTextInMisreadZone, RepairAction::LeaveOut, AS_READ},
    {FindingKind::NetmailOfControlLinesOnly, RepairAction::LeaveOut, AS_READ},
    {FindingKind::ControlAreaLine, RepairAction::LeaveOut, AS_READ},
    {FindingKind::EmptyAreaTag, RepairAction::LeaveOut, AS_READ},
    // A copy: left out as one (the first is written).
    {FindingKind::DuplicateInPacket, RepairAction::LeaveOut, AS_READ},
    {FindingKind::IntlDestinationsDisagree, RepairAction::LeaveOut, AS_READ},
};
// clang-format on

const RepairEntry* RepairEntryOf(FindingKind kind) {
  // The rows are searched from the top and the first match ends the search. The order of the rows
  // therefore makes no difference to this lookup as long as a kind has a single row; a second row
  // for the same kind would never be reached, and its action and mends would be silently ignored.
  for (const RepairEntry& entry : kRepairs) {
    // The loop binds each row by reference, so the address handed back is that of the row in the
    // table itself, which lasts as long as the program: a caller may hold on to it and has nothing
    // to free. Were the row taken by value, this would be the address of a loop variable that is
    // gone on return.
    if (entry.kind == kind) return &entry;
  }
  // Getting here is an ordinary answer, not a failure: no row names the kind. A caller has to test
  // for it before reading the action or the mends.
  return nullptr;
}

// Gives only the action of a kind's row, for callers that do not need its mends. MissingEnd and
// LastLineWithoutCr both come back as Mend, though their rows carry different mends (AS_READ and
// LAST_LINE); telling such kinds apart takes RepairEntryOf.
RepairAction RepairActionOf(FindingKind kind) {
  const RepairEntry* entry = RepairEntryOf(kind);
  // The null test has to come before the action is read. No row of the table holds Keep, so Keep
  // comes only from this fallback: EmptyText finds its row and gives LeaveOut, FieldTooLong gives
  // Mend, and a kind without a row gives Keep. Taking a row out of the table thus turns its kind
  // into one that is no reason to touch a message, with no error to show for it.
  return entry != nullptr ? entry->action : RepairAction::Keep;
}
