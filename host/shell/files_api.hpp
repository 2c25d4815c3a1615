// Saving what a page made (an export, a verse card) where the operator will
// find it: the Documents folder's Corvela folder, never over another file.
// A page gives a name and the bytes, never a path; the folder it may open is
// that one alone.
#pragma once

#include "bridge.hpp"

namespace corvela::shell {

struct web_context;

// file.save {name, data (base64)} -> {path, shown}: `shown` is the path with
//   the home folder written "~". A bad name, unreadable data or a failed write
//   is an error in French, for the operator.
// file.showFolder -> null: opens the folder in the desktop's file manager;
//   an error is the reason alone (the page names the folder).
// Downloads the web engine starts by itself (a link with `download`, an
// attachment) go to the same folder under a free name, and the page that
// started one gets a "corvela-host-download" event when it ends, its detail
// {ok: true, name, path, shown} or {ok: false, name, error}.
void add_file_api(bridge& target, const web_context& context);

}  // namespace corvela::shell
