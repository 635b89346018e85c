#pragma once

#include "engine/PublicationManifest.h"
#include "engine/UpdateError.h"
#include "engine/UpdateJob.h"
#include "platform/web/WebClient.h"

// Where the computer asks for signatures: reads "update.conf" and "update.sig" of the job's
// update folder as they are now (the check's reading may be a minute old), and returns what
// the signature says the update's files are. Throws UntrustedPublication when the list is
// not signed by a trusted key, or no longer holds the job's update record as it was found;
// a signature met while it is being replaced is looked at again for about a second.
// An update folder on a web server is read through `client`, which is then needed.
PublicationManifest signedManifestFor(const UpdateJob& job, web::WebClient* client = nullptr);

// An unsigned publication on a web server: its manifest as the server has it now. Throws
// UpdateError when there is none or it breaks the manifest's rules (a name with "..", a
// separator or a drive, say), web::WebError when it cannot be had.
PublicationManifest publishedManifestFor(const UpdateJob& job, web::WebClient& client);
