/*
 * Keeps a task's neighbours as guarded pointers, so a deleted neighbour reads as null and drops
 * out of the lists handed back. Links are one-sided: appending B after A leaves B's own previous
 * list unchanged.
 */
#include "task.h"

namespace {
QList<Task*> alive(const QList<QPointer<Task>>& list)
{
    QList<Task*> out;
    for (const auto& p : list) {
        if (p)
            out.append(p.data());
    }
    return out;
}

bool removeFrom(QList<QPointer<Task>>& list, Task* task)
{
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).data() == task) {
            list.removeAt(i);
            return true;
        }
    }
    return false;
}
}

Task::Task(QObject* parent) : QObject(parent)
{
    registerRequestMessageDataMetaType();
}

Task::~Task() = default;

void Task::appendPreviousTask(Task* task)
{
    // Null and already linked tasks are ignored, so a single removal undoes a link.
    if (task && !alive(m_previous).contains(task))
        m_previous.append(task);
}

void Task::appendNextTask(Task* task)
{
    if (task && !alive(m_next).contains(task))
        m_next.append(task);
}

bool Task::removeNextTask(Task* task)
{
    return task && removeFrom(m_next, task);
}

bool Task::removePreviousTask(Task* task)
{
    return task && removeFrom(m_previous, task);
}

QList<Task*> Task::previousTasks() const
{
    return alive(m_previous);
}

QList<Task*> Task::nextTasks() const
{
    return alive(m_next);
}
