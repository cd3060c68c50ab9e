#include "vcl/Menus.h"

#include <QAction>
#include <QMenu>

#include <algorithm>

// --- TImageList ---

TImageList::TImageList(TComponent* owner, int width, int height)
    : TComponent(owner), width_(width), height_(height) {}

int TImageList::Add(const QPixmap& image) {
    images_.push_back(
        image.size() == QSize(width_, height_)
            ? image
            : image.scaled(width_, height_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return Count() - 1;
}

QPixmap TImageList::Image(int index) const {
    if (index < 0 || index >= Count())
        return {};
    return images_[static_cast<std::size_t>(index)];
}

// --- TMenuItem ---

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner), action_(new QAction) {
    QObject::connect(action_, &QAction::triggered, [this] {
        if (OnClick)
            DispatchEvent([this] { OnClick(this); });
    });
}

TMenuItem::~TMenuItem() {
    if (menu_)
        menu_->Remove(this);
    delete action_;
}

std::string TMenuItem::Caption() const {
    return caption_;
}

void TMenuItem::SetCaption(const std::string& caption) {
    // "&" marks a mnemonic in the toolkit; a caption shows its text as it is.
    caption_ = caption;
    action_->setText(ToQString(caption).replace("&", "&&"));
}

bool TMenuItem::Visible() const {
    return action_->isVisible();
}
void TMenuItem::SetVisible(bool visible) {
    action_->setVisible(visible);
}

void TMenuItem::SetImageIndex(int index) {
    imageIndex_ = index;
    UpdateIcon();
}

void TMenuItem::Click() {
    if (action_->isEnabled())
        action_->trigger();
}

void TMenuItem::AttachTo(TPopupMenu* menu) {
    menu_ = menu;
    UpdateIcon();
}

void TMenuItem::UpdateIcon() {
    if (menu_ && menu_->Images() && imageIndex_ >= 0)
        action_->setIcon(QIcon(menu_->Images()->Image(imageIndex_)));
    else
        action_->setIcon(QIcon());
}

// --- TPopupMenu ---

TPopupMenu::TPopupMenu(TComponent* owner) : TComponent(owner), menu_(new QMenu) {}

TPopupMenu::~TPopupMenu() {
    for (TMenuItem* item : items_)
        item->AttachTo(nullptr);
    delete menu_;
}

void TPopupMenu::Add(TMenuItem* item) {
    items_.push_back(item);
    menu_->addAction(item->Action());
    item->AttachTo(this);
}

void TPopupMenu::Remove(TMenuItem* item) {
    menu_->removeAction(item->Action());
    items_.erase(std::remove(items_.begin(), items_.end(), item), items_.end());
}

TMenuItem* TPopupMenu::Items(int index) const {
    if (index < 0 || index >= Count())
        return nullptr;
    return items_[static_cast<std::size_t>(index)];
}

void TPopupMenu::SetImages(TImageList* images) {
    images_ = images;
    for (TMenuItem* item : items_)
        item->AttachTo(this);
}

void TPopupMenu::Popup(int x, int y) {
    menu_->popup(QPoint(x, y));
}
