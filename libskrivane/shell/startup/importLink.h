// The importers' part in the start-up: linked files that change on disk are
// read again through the import dispatcher.
#pragma once

// Hands the dispatcher's re-import to the linked-file watcher.
void connectImporters();
