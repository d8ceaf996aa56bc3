#pragma once
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "ScriptedHost.h"
#include "canvas/ChildView.h"

// A canvas with a scripted host, and the views of its drawing that tests compare.
class CanvasFixture : public ::testing::Test {
protected:
    ScriptedHost host;
    CChildView canvas{host};
    int settled = 0;  // changes that left nothing unsaved, as the keeper of recovery copies hears them

    CanvasFixture() {
        canvas.document().listen([this](const DocumentChange& change) { settled += change.settled ? 1 : 0; });
    }

    std::vector<Figure*> figures() const {
        std::vector<Figure*> list;
        for (Figure* f = canvas.document().drawing().firstFigure; f; f = f->next) list.push_back(f);
        return list;
    }
    static std::vector<Point> vertices(const Figure* f) {
        std::vector<Point> list;
        for (FigurePoint* p = f->points; p; p = p->next) list.push_back({p->x, p->y});
        return list;
    }
    // The references of the canvas point into its list or are empty.
    ::testing::AssertionResult referencesValid() const {
        bool current = !canvas.currentFigure(), grabbed = !canvas.grabbedVertex();
        for (Figure* f = canvas.document().drawing().firstFigure; f; f = f->next) {
            current = current || f == canvas.currentFigure();
            for (FigurePoint* p = f->points; p; p = p->next) grabbed = grabbed || p == canvas.grabbedVertex();
        }
        if (current && grabbed) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "dangling:" << (current ? "" : " currentFigure") << (grabbed ? "" : " grabbedVertex");
    }
    std::vector<Figure*> selectedFigures() const {
        std::vector<Figure*> list;
        for (Figure* f : figures())
            if (f->selected) list.push_back(f);
        return list;
    }
};

inline std::ostream& operator<<(std::ostream& os, Point p) { return os << "(" << p.x << ", " << p.y << ")"; }
