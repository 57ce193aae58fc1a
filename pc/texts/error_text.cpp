/*
 * Words an errno value for messages: the Dutch phrases here, or the C library's text when a
 * catalogue is in use or the value has no case.
 */
#include "pc/texts/error_text.h"

#include <errno.h>
#include <string.h>

#include "pc/texts/catalogue.h"

// The result is a copy, so it outlives the buffer strerror may reuse. Before texts_start has run,
// texts_translated gives false and the Dutch wording applies.
std::string error_text(int error)
{
    // In another language the C library's own words are that language's.
    if (texts_translated()) return strerror(error);
    switch (error) {
    case ENOSPC: return "de schijf is vol";
    case EDQUOT: return "de schijfruimte is op";
    case EFBIG: return "het bestand wordt te groot";
    case EACCES: case EPERM: return "geen toestemming";
    case EROFS: return "alleen te lezen";
    case EIO: return "invoer/uitvoerfout";
    case ENOENT: return "bestaat niet";
    case ENOTDIR: return "een deel van het pad is geen map";
    case EEXIST: return "bestaat al";
    case EISDIR: return "is een map";
    case ENOTEMPTY: return "de map is niet leeg";
    case EBUSY: return "is in gebruik";
    case EMFILE: return "te veel open bestanden";
    case ENFILE: return "te veel open bestanden in het systeem";
    case ENOMEM: return "onvoldoende geheugen";
    case ENAMETOOLONG: return "de naam is te lang";
    case ELOOP: return "te veel symbolische koppelingen";
    case EXDEV: return "op een ander bestandssysteem";
    case EMLINK: return "te veel koppelingen";
    case EAGAIN: return "tijdelijk niet beschikbaar";
    case EINTR: return "onderbroken";
    case ENXIO: case ENODEV: return "geen apparaat";
    case EINVAL: return "ongeldig argument";
    case ENOLCK: return "vergrendelen is hier niet mogelijk";
    case ESTALE: return "verouderde bestandsverwijzing";
    case ENOTCONN: return "niet verbonden";
    // On Linux ENOTSUP has this same value, as EWOULDBLOCK has that of EAGAIN; a second case for
    // either would not compile.
    case EOPNOTSUPP: return "wordt hier niet ondersteund";
    case ENOTTY: return "ongeschikte ioctl voor het apparaat";
    // Reached only without a catalogue, when texts_start has put LC_MESSAGES back to C, so these
    // words are the C locale's.
    default: return strerror(error);
    }
}
