// SDP direction negotiation.
#include "media/DirectionNegotiation.h"

#include "sdp/CMediaDes.h"

bool Sends(int direction) {
    return direction == e_dir_sendonly || direction == e_dir_sendrecv;
}

bool Receives(int direction) {
    return direction == e_dir_recvonly || direction == e_dir_sendrecv;
}

std::optional<int> NegotiateDirection(int templateDirection, int& remoteDirection) {
    switch (remoteDirection) {
        case e_dir_sendonly:
            return Receives(templateDirection) ? std::optional<int>(e_dir_recvonly) : std::nullopt;
        case e_dir_recvonly:
            return Sends(templateDirection) ? std::optional<int>(e_dir_sendonly) : std::nullopt;
        case e_dir_sendrecv:
            // A sendrecv peer facing our one-way or inactive template is rewritten to the mirror
            // direction, so later checks and the stored remote description use what it will really
            // do.
            if (templateDirection == e_dir_sendonly) {
                remoteDirection = e_dir_recvonly;
            } else if (templateDirection == e_dir_recvonly) {
                remoteDirection = e_dir_sendonly;
            } else if (templateDirection == e_dir_inactive) {
                remoteDirection = e_dir_inactive;
            }
            // A sendrecv template returns sendrecv and leaves remoteDirection unchanged.
            return templateDirection;
        case e_dir_inactive:
            return e_dir_inactive;
        // Any unknown remote direction value refuses the stream.
        default:
            return std::nullopt;
    }
}
