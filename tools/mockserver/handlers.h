// The two request handlers: management actions on the HTTPS port, file downloads on the plain
// HTTP port. Each answers and writes the request's log line.
#pragma once

#include <httplib.h>

#include "answers.h"
#include "options.h"
#include "request_log.h"

namespace mockserver {

struct Context {
    const Options& options;
    AnswerBook& answers;
    RequestLog& log;
};

void AnswerAction(const Context& context, const httplib::Request& request,
                  httplib::Response& response);

void ServeDownload(const Context& context, const httplib::Request& request,
                   httplib::Response& response);

}  // namespace mockserver
