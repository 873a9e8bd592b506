/*
 * Keeps routes in registration order, each with its pattern split into segments once. `match`
 * splits the request path the same way and walks the routes in that order. A route whose segments
 * fit the path is taken when its method matches too; otherwise its method is recorded as one the
 * path allows. Captures pair a brace segment's inner name with the path's text, still
 * percent-encoded.
 */
#include "RouteTable.h"

#include <algorithm>
#include <stdexcept>

namespace precivox {

namespace {

// Needs something between the braces, so "{}" stays a literal segment.
bool isCapture(const std::string& segment) {
    return segment.size() > 2 && segment.front() == '{' && segment.back() == '}';
}

} // namespace

// Duplicates are judged on the exact pattern text, so "/a/{n}" and "/a/{m}" both register under
// one method, and `match` then always takes the first.
void RouteTable::add(QHttpServerRequest::Method method, std::string pattern, RouteHandler handler) {
    if (pattern.empty() || pattern[0] != '/')
        throw std::invalid_argument("route pattern " + pattern + " does not start with /");
    for (const Route& route : routes_) {
        if (route.method == method && route.pattern == pattern)
            throw std::invalid_argument("route " + pattern + " is registered twice");
    }
    // Split before `pattern` is moved into the route.
    auto segments = split(pattern);
    routes_.push_back({method, std::move(pattern), std::move(segments), std::move(handler)});
}

RouteTable::Match RouteTable::match(QHttpServerRequest::Method method,
                                    std::string_view path) const {
    const std::vector<std::string> segments = split(path);
    Match found;
    for (const Route& route : routes_) {
        // Fresh for each route, so a route that fails partway through leaves no captures behind.
        PathCaptures captures;
        if (!matches(route, segments, captures))
            continue;
        // Example: with GET /x and PUT /x registered, DELETE /x returns no handler and `allowed`
        // {GET, PUT}; GET /x returns at once with the first route's handler.
        if (route.method == method) {
            found.handler = &route.handler;
            found.captures = std::move(captures);
            return found;
        }
        found.allowed.push_back(route.method);
    }
    return found;
}

// "/a/b" is {"a", "b"}, "/" is {""}, "/a/" is {"a", ""}: a trailing slash is a path of its
// own.
std::vector<std::string> RouteTable::split(std::string_view path) {
    std::vector<std::string> segments;
    // Drops the leading slash; an empty path also yields {""}, the same as "/".
    path.remove_prefix(std::min<std::size_t>(1, path.size()));
    for (;;) {
        const auto slash = path.find('/');
        // With no slash left, substr(0, npos) takes the rest, so the last segment is kept even
        // when it is empty.
        segments.emplace_back(path.substr(0, slash));
        if (slash == std::string_view::npos)
            return segments;
        path.remove_prefix(slash + 1);
    }
}

bool RouteTable::matches(const Route& route, const std::vector<std::string>& segments,
                         PathCaptures& captures) {
    // Counts must agree, so "/a" fits neither "/a/{n}" nor "/a/".
    if (route.segments.size() != segments.size())
        return false;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const std::string& wanted = route.segments[i];
        // An empty segment falls through to the literal comparison with "{n}" and fails. Example:
        // "/api/terminals/7/config" against "/api/terminals/{n}/config" captures ("n", "7").
        if (isCapture(wanted) && !segments[i].empty())
            captures.emplace_back(wanted.substr(1, wanted.size() - 2), segments[i]);
        else if (wanted != segments[i])
            return false;
    }
    return true;
}

} // namespace precivox
