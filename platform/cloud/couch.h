#pragma once
// The server's answers read into the engine's terms, and the engine's records written as the
// server's documents. Everything here is plain data in and out, without a network.

#include <optional>
#include <string>
#include <vector>

#include "platform/cloud/http.h"
#include "platform/cloud/types.h"

namespace mirelo::cloud {

// The error of a whole request that did not succeed: a transport failure, or an HTTP status
// outside 2xx. `what` names the request in the description ("_changes", "_bulk_docs").
Error error_of_response(const HttpResponse& response, const std::string& what);

// The error of an answer that arrived whole but cannot be read (an HTML page, cut-off JSON).
Error unreadable_answer(const std::string& what);

// A document as the server holds it; design documents ("_design/...") are another type.
Record record_of_document(const Json& document);

// The JSON of a document to save: "_id", "_rev" when known, then the record's fields.
Json document_of_record(const Record& record);

struct ChangeRow {
  std::string id;
  bool deleted = false;
  std::optional<Record> record;        // the document, when the row carried one
  std::vector<std::string> conflicts;  // losing revisions of the document
};

struct ChangesPage {
  std::vector<ChangeRow> rows;
  std::string last_seq;
  std::size_t raw_rows = 0;  // rows in the answer, readable or not (a full page means more follow)
};

// A _changes answer; nothing when it is not an object with a "results" array and a "last_seq".
// Rows without a text id are left out. Sequence values that are numbers are kept as their text.
std::optional<ChangesPage> read_changes_page(const std::string& body);

struct SaveResult {
  std::string id;
  std::string rev;    // set when saved
  std::string error;  // "conflict", "forbidden", ... when not
  std::string reason;
};

// A _bulk_docs answer: one result per document; nothing when it is not such an array.
std::optional<std::vector<SaveResult>> read_save_results(const std::string& body);

// The error code of one document's failed save, other than a conflict.
int code_of_save_error(const std::string& error);

// The sequence value of a JSON value: texts as they are, numbers as their decimal text.
std::optional<std::string> sequence_text(const Json& value);

}  // namespace mirelo::cloud
