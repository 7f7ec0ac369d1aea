// Readers of the meeting service's replies: the creation reply's meeting id, the signed upload
// of a file upload's first step and the links of the upload-complete notice. They read text that
// comes from the network and nothing else; the requests log and decide.
#pragma once

#include <string>

namespace cloud {

// "data"."meetingId" of a meeting-creation reply into *meetingId; false (and *meetingId untouched)
// when the body is not JSON or the member is missing or not a string. Never throws.
bool ReadCreatedMeetingId(const std::string& body, std::string* meetingId);

// The reply to a file upload's first step. False when it is not an object whose "data" object
// has a member "fileUrl". Otherwise reads "data"."fileUrl", "data"."fileObjectName" (written to
// fileObjectName at once) and "data"."fileHeader"."value", in this order, and returns true.
// Text that is not JSON, and a member that is missing (other than "fileUrl") or not a string,
// throw the JSON library's exception.
bool ReadSignReply(const std::string& body, std::string& uploadUrl, std::string& fileObjectName,
                   std::string& contentMd5);

// "data"."link" and "data"."previewLink" of the upload-complete reply, each written when present.
// Text that is not JSON, and a present member that is not a string, throw the JSON library's exception.
void ReadUploadCompleteReply(const std::string& body, std::string& link, std::string& previewLink);

}  // namespace cloud
