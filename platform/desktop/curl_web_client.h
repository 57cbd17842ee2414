#pragma once
// The desktop's downloads, over libcurl: http and https only, redirects followed (at most 5),
// a whole-request time limit and a body size limit that aborts the transfer.
#include "ports/web_client.h"

namespace platform::desktop {

class CurlWebClient final : public KorvanMobileAds::WebClient {
public:
    CurlWebClient();
    ~CurlWebClient() override;
    CurlWebClient(const CurlWebClient&) = delete;
    CurlWebClient& operator=(const CurlWebClient&) = delete;

    KorvanMobileAds::WebResponse Get(const KorvanMobileAds::WebRequest& request) override;
};

}  // namespace platform::desktop
