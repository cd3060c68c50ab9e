// Popup menus, their items and image lists.
#pragma once

#include "vcl/Controls.h"

#include <QPixmap>

#include <vector>

class QAction;
class QMenu;

// A list of equally sized images with transparency.
class TImageList : public TComponent {
public:
    TImageList(TComponent* owner, int width, int height);
    // Adds an image (scaled to the list's size); returns its index.
    int Add(const QPixmap& image);
    int Count() const { return static_cast<int>(images_.size()); }
    QPixmap Image(int index) const;
    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    int width_;
    int height_;
    std::vector<QPixmap> images_;
};

class TPopupMenu;

class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* owner);
    ~TMenuItem() override;

    std::string Caption() const;
    void SetCaption(const std::string& caption);
    bool Visible() const;
    void SetVisible(bool visible);
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int index);
    // Chooses the item as the user would.
    void Click();

    QAction* Action() const { return action_; }
    void AttachTo(TPopupMenu* menu);

    TNotifyEvent OnClick;

private:
    void UpdateIcon();

    QAction* action_;
    std::string caption_;
    TPopupMenu* menu_ = nullptr;
    int imageIndex_ = -1;
};

class TPopupMenu : public TComponent {
public:
    explicit TPopupMenu(TComponent* owner);
    ~TPopupMenu() override;

    void Add(TMenuItem* item);
    void Remove(TMenuItem* item);
    int Count() const { return static_cast<int>(items_.size()); }
    TMenuItem* Items(int index) const;
    TImageList* Images() const { return images_; }
    void SetImages(TImageList* images);
    bool AutoPopup() const { return autoPopup_; }
    void SetAutoPopup(bool on) { autoPopup_ = on; }

    // Opens the menu at a screen position.
    void Popup(int x, int y);
    QMenu* Menu() const { return menu_; }

private:
    QMenu* menu_;
    std::vector<TMenuItem*> items_;
    TImageList* images_ = nullptr;
    bool autoPopup_ = true;
};
