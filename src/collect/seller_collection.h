#pragma once

#include <memory>

#include "collect/collection_queue.h"
#include "collect/collection_view.h"
#include "ui/controls.h"
#include "ui/shell.h"
#include "web/push_back.h"

namespace shopvane {

class Collection;

// The collect button's click: checks the keyword, starts the collection and its collector, or
// stops what runs. While the turn is taken (a watched run) the collection waits for it.
void OnCollectClicked(Shell& shell);
// The keyword box holds a keyword the marketplace can be asked for; a box says why not.
bool KeywordAccepted(Shell& shell);
// Whether the keyword in the field can be searched as the seller typed it: the search takes GBK,
// and a character outside it would be searched (and kept) as "?". A box names such characters by
// their codes ("U+1F600"), and nothing changes.
bool KeywordSearchable(Controls& ui, Ctl field);
// Starts, with the turn, a collection of what the window asks for, reported to the window;
// nullptr when no run could be started.
std::shared_ptr<Collection> StartSellerCollection(Shell& shell, CollectionQueue::Turn turn);
// The choices as the window's controls have them now: source, order, lookups, the pause between
// pages and the cookie.
CollectionChoices WindowChoices(Shell& shell);
// The cookie the seller's collections send: the pasted cookie's parts (tab 4), those of the same
// names replaced by the login's by scanning.
std::string SellerCookie(Shell& shell);
// Stops the seller's collections that run (the collect button, while it reads "停止").
void StopCollections(Shell& shell);
// Asks the seller whether the collection paused by the marketplace at page goes on (about, what
// the box says first): after a login wall he may log in by scanning, and it goes on once he has.
// From the collector's thread.
bool AskSellerToGoOn(Shell& shell, PushBack kind, int page, const std::string& about);
// What a collection paused by the marketplace at page asks the seller, and what its pages' text
// says meanwhile ("需要登录，采集停在第3页").
std::string PauseQuestion(PushBack kind, int page);
std::string PausedText(PushBack kind, int page);
// What the pages' text says once the seller goes on at page.
std::string GoingOnText(int page);

// The page-count slider moved: its label follows ("前3页").
void OnPageCountChanged(Shell& shell);

}  // namespace shopvane
